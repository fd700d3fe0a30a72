#pragma once
// The ordered list of all presets; its order is the catalogue's order.

#include <vector>

#include "screens/PresetMeta.h"

namespace screens {

struct PresetMetaList {
    std::vector<PresetMetaPtr> presets;
};

}  // namespace screens
