#pragma once
// Writes a preset's pad grid prefab (scene JSON): the root "Grid" with PresetAsset,
// GridLayout and GridLayoutMerger, and 64 pads in eight runs of eight (sound pads at
// positions 0-4 and 6, effect pads at 5 and 7), each with its background, label, progress
// bar and the 16 colours of its four looks.

#include <nlohmann/json.hpp>
#include <string>

#include "Recipe.h"

namespace padkit {

// Hue of each mixer channel, in column order.
const char* ChannelHue(int channel);

// Blend of `hex` over the app background #111319 at `amount` (0..1), as "#RRGGBB".
std::string Shade(const std::string& hex, double amount);

nlohmann::ordered_json BuildGridPrefab(const PresetRecipe& recipe);

// Effect pad component type name for a recipe kind ("delay" -> "DelayFxPadAsset").
std::string FxPadType(const std::string& kind);

}  // namespace padkit
