#pragma once
// The tabs under the pad grid (Volume | Filter | XY): one panel shown at a time, the
// selected tab highlighted. Registered as "MixerPanelTabs".

#include <vector>

#include "scene/Color.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace screens {

class MixerPanelTabs : public scene::Component {
  public:
    // Panel i belongs to tab i.
    std::vector<scene::Ref<scene::SceneObject>> panels;
    std::vector<scene::Ref<ui::Image>> tabs;
    std::vector<scene::Ref<ui::Text>> tabLabels;
    scene::Color selectedColor;
    scene::Color normalColor;
    scene::Color selectedTextColor;
    scene::Color normalTextColor;
    int selected = 0;

    // Shows panel `index` and hides the others (the volume and filter panels log their
    // analytics event; the XY surface logs its own when it appears).
    void Show(int index);
    int Selected() const { return selected; }

  protected:
    void Start() override;

  private:
    void Paint();
};

}  // namespace screens
