#pragma once
// Registers the widget component types (MyColoredToggleButton, MyImageToggleButton,
// SliderSwitcher, ColorAnimator, OpenHyperlinks) with the scene ComponentRegistry.
// Call after ui::RegisterComponents(); calling it again is harmless.

namespace widgets {

void RegisterComponents();

}  // namespace widgets
