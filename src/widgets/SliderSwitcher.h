#pragma once
// SliderSwitcher: draws a slider whose range spans zero as a bar growing from the zero
// point towards the value: up (or right) for positive values, turned by 180 degrees for
// negative ones, with a length proportional to |value|. Sits on the slider's object and
// reshapes the slider's fill rect every frame.

#include "scene/Component.h"
#include "scene/Ref.h"
#include "ui/Slider.h"

namespace widgets {

class SliderSwitcher : public scene::Component {
  public:
    bool isVertical = true;

    void UpdateSliderSense();
    float SliderSize() const { return _sliderSize; }
    ui::Slider* GetSlider() const { return _slider.Get(); }

  protected:
    void Awake() override;
    void Update() override { UpdateSliderSense(); }

  private:
    scene::Ref<ui::Slider> _slider;
    float _sliderSize = 0;  // layout units per unit of slider value, computed on first use
};

}  // namespace widgets
