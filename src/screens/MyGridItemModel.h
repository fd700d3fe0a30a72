#pragma once
// One cell of the preset catalogue's grid: the preset's cover and the preset it chooses.
// The filler cell that evens out an odd number of presets has neither.

#include <memory>

#include "gfx/Image.h"
#include "settings/PresetMeta.h"

namespace screens {

struct MyGridItemModel {
    // The cover; null for the filler and for a cover that could not be loaded.
    std::shared_ptr<const gfx::Image> sprite;
    // The preset of the cell; null for the filler.
    settings::PresetMetaPtr presetMeta;
};

}  // namespace screens
