#pragma once
// Writes a kit's pad grid prefab (scene JSON): the root "Grid" with PresetAsset,
// GridLayout and GridLayoutMerger, and 64 pads in eight runs of eight (sound pads at
// positions 0-4 and 6, effect pads at 5 and 7), each with its background, label, progress
// bar and the 16 colours of its four looks. padkit and the import of the user's sounds
// both write their grids with it.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kits {

inline constexpr size_t kGridSounds = 48;
inline constexpr size_t kGridFxPads = 16;

struct GridSound {
    std::string sampleKey;  // the raw-bytes asset of its sample ("house/sample/03")
    std::string label;      // pad label
    bool loop = true;
    bool inert = false;  // no sound of its own: drawn as an empty cell
};

struct GridFxPad {
    std::string type;  // component type, e.g. "DelayFxPadAsset"
    nlohmann::ordered_json fields;
    std::string text;  // the pad's label
};

struct GridContent {
    std::string label;              // the kit's label; its meta is "<label>/meta"
    std::vector<GridSound> sounds;  // 48, in sound id order (id / 6 is the mixer channel)
    std::vector<GridFxPad> fx;      // 16, FxPad .. FxPad (15)
};

// Hue of each mixer channel, in column order.
const char* ChannelHue(int channel);

// Blend of `hex` over the app background #111319 at `amount` (0..1), as "#RRGGBB".
std::string Shade(const std::string& hex, double amount);

// Throws std::logic_error unless the grid has 48 sounds and 16 effect pads.
nlohmann::ordered_json BuildGridPrefab(const GridContent& grid);

}  // namespace kits
