#pragma once
// The ordered list of all presets; its order is the catalogue's order.

#include <vector>

#include "settings/PresetMeta.h"

namespace settings {

struct PresetMetaList {
    std::vector<PresetMetaPtr> presets;
};

}  // namespace settings
