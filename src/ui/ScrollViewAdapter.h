#pragma once
// ScrollViewAdapter: what a virtualised list or grid asks of its owner. The scroll view
// creates a row view only when it needs one more visible row than it has, and rebinds
// rows that scrolled out of view to the items scrolling in.

#include "scene/SceneObject.h"
#include "scene/Vector2.h"

namespace ui {

class ScrollViewAdapter {
  public:
    virtual ~ScrollViewAdapter() = default;
    virtual int GetItemCount() = 0;
    // Makes a new row view as a child of `content` (e.g. an instance of a row template);
    // `index` is the item it will first show (BindRowView follows).
    virtual scene::SceneObject* CreateRowView(scene::SceneObject& content, int index) = 0;
    // Shows item `index` in a row view (new or recycled).
    virtual void BindRowView(scene::SceneObject& row, int index) = 0;
    // The size of an item; zero components are taken from the scroll view's itemSize,
    // else from the first row view created.
    virtual scene::Vector2 ItemSize() { return {0, 0}; }
};

}  // namespace ui
