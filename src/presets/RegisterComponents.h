#pragma once
// Registers the pad grid's component types (PresetAsset, GridLayoutMerger, the pads,
// Colors, SliderWithRefs, XYTouchZone and the abstract SoundEngineHost) with the scene
// ComponentRegistry. Needs ui::RegisterComponents() first (SliderWithRefs extends
// "Slider"); the app calls both once at start-up (calling again is harmless).

namespace presets {

void RegisterComponents();

}  // namespace presets
