#pragma once
// SliderWithRefs: the pad's progress bar, a slider that knows its two images, the direct
// children named "Background" and "Fill". Each is looked up on first use and cached (and
// looked up again when the cached one was destroyed). Registered as "SliderWithRefs"
// (a "Slider" subtype).

#include "scene/Ref.h"
#include "ui/Image.h"
#include "ui/Slider.h"

namespace presets {

class SliderWithRefs : public ui::Slider {
  public:
    // The image of the direct child "Background" (null when there is none).
    ui::Image* Background();
    void SetBackground(ui::Image* image) { background = image; }
    // The image of the direct child "Fill" (null when there is none).
    ui::Image* Fill();
    void SetFill(ui::Image* image) { fill = image; }

  private:
    ui::Image* FindChildImage(const char* name) const;

    scene::Ref<ui::Image> background;
    scene::Ref<ui::Image> fill;
};

}  // namespace presets
