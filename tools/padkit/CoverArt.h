#pragma once
// Cover images of the presets (512 x 512) and the contact sheet that shows them all.

#include <string>
#include <vector>

#include "Raster.h"
#include "Recipe.h"

namespace padkit {

constexpr const char* kCoverFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

Raster RenderCover(const PresetRecipe& recipe, const std::string& fontPath);
Raster RenderContactSheet(const std::vector<const PresetRecipe*>& recipes,
                          const std::vector<Raster>& covers, const std::string& fontPath);

}  // namespace padkit
