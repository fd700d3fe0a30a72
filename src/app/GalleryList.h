#pragma once
// GalleryList: feeds the scroll view on its object with a long list of generated rows
// (a virtualised list: only the visible rows exist), to show and exercise recycling in
// the control gallery. Registered as "GalleryList".

#include <string>

#include "scene/Component.h"
#include "ui/ScrollViewAdapter.h"

namespace app {

class GalleryList : public scene::Component, public ui::ScrollViewAdapter {
  public:
    int itemCount = 200;
    std::string prefix = "Row";

    static void Register();

    int GetItemCount() override { return itemCount; }
    scene::SceneObject* CreateRowView(scene::SceneObject& content, int index) override;
    void BindRowView(scene::SceneObject& row, int index) override;

  protected:
    void Start() override;
    void OnDestroy() override;
};

}  // namespace app
