#pragma once
// The cover of an imported kit (512 x 512 PNG): a field of pads in the channel hues over a
// gradient whose colours come from the kit's name, with the name and tempo in the title
// block at the bottom, in the style of the shipped kits' covers.

#include <string>

#include "kits/Raster.h"

namespace kits {

inline constexpr const char* kCoverFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

Raster RenderKitCover(const std::string& name, int bpm, int loops, int oneshots,
                      const std::string& fontPath = kCoverFont);

}  // namespace kits
