#pragma once
// The app's house adverts, made from the presets' covers: per kit a banner (1080 x 160)
// and an interstitial (1080 x 1920) whose tap opens the catalogue on that kit, plus one
// banner that links to the web site; and the inventory that lists them with their sizes
// and SHA-256, in <out>/remote/ads/ (served by the remote storage).

#include <filesystem>
#include <string>
#include <vector>

#include "Raster.h"
#include "Recipe.h"

namespace padkit {

inline constexpr int kAdBannerWidth = 1080;
inline constexpr int kAdBannerHeight = 160;
inline constexpr int kAdInterstitialWidth = 1080;
inline constexpr int kAdInterstitialHeight = 1920;
inline constexpr const char* kAdLinkUrl = "https://loopgrid.app/";

Raster RenderKitBanner(const PresetRecipe& recipe, const Raster& cover, const std::string& font);
Raster RenderKitInterstitial(const PresetRecipe& recipe, const Raster& cover,
                             const std::string& font);
Raster RenderLinkBanner(const std::string& font);

// Writes the creatives and inventory.json under <out>/remote/ads/, replacing an older set.
void WriteHouseAds(const std::filesystem::path& out,
                   const std::vector<const PresetRecipe*>& recipes,
                   const std::vector<Raster>& covers, const std::string& font);

}  // namespace padkit
