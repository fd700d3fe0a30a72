/*
 * Draws the house adverts and writes them to disk with an inventory. WriteHouseAds renders
 * everything into one list of description and raster pairs, then walks that list to save each PNG,
 * read it back for its hash and size, and add its entry to the JSON. The render functions draw on
 * fixed pixel layouts and share the helpers for scaling a cover, fitting text and drawing a
 * button. The kit adverts index three cover colours, which ParseRecipeText guarantees.
 */
#include "HouseAds.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ContentBuilder.h"

namespace padkit {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

const Rgb kBackground = Rgb::Hex("#111319");
const Rgb kPanel = Rgb::Hex("#1A1D26");
const Rgb kText = Rgb::Hex("#E8EAF0");
const Rgb kSecondary = Rgb::Hex("#9AA0B2");
const Rgb kAccent = Rgb::Hex("#3C78FF");

// The cover scaled to size x size (bilinear), drawn with its top-left at (x, y).
void DrawScaled(Raster& dst, const Raster& src, int x, int y, int size) {
    // One ratio, taken from the width, serves both axes, which suits a square cover. A 1024-pixel
    // cover drawn at 128 gives k = 8, so the first target pixel samples at 0.5 * 8 - 0.5 = 3.5,
    // halfway between source pixels 3 and 4.
    const float k = static_cast<float>(src.Width()) / size;
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            // The upper limit stays just under Width - 1 so that x0 + 1 is still a valid column;
            // the rows below follow the same rule.
            const float sx = std::clamp((i + 0.5f) * k - 0.5f, 0.0f, src.Width() - 1.001f);
            const float sy = std::clamp((j + 0.5f) * k - 0.5f, 0.0f, src.Height() - 1.001f);
            const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
            const float fx = sx - x0, fy = sy - y0;
            const Rgb top = src.At(x0, y0).Mix(src.At(x0 + 1, y0), fx);
            const Rgb bottom = src.At(x0, y0 + 1).Mix(src.At(x0 + 1, y0 + 1), fx);
            dst.Blend(x + i, y + j, top.Mix(bottom, fy), 1.0f);
        }
}

// A pill button with a centred label.
void Button(Raster& r, const std::string& font, const std::string& label, float x, float y, float w,
            float h, float px) {
    r.FillRoundedRect(x, y, w, h, 12, kAccent, 1.0f);
    const float tw = r.MeasureText(font, label, px);
    r.Text(font, label, x + (w - tw) / 2, y + (h - px * 1.16f) / 2, px, Rgb{1, 1, 1}, 1.0f);
}

// Shortens a line with an ellipsis until it fits.
std::string Fit(Raster& r, const std::string& font, std::string text, float px, float width) {
    // The bare text is tried first, so a name that fits never gets an ellipsis.
    if (r.MeasureText(font, text, px) <= width)
        return text;
    // Measures with the dots included, so the result fits once they are added. If nothing fits,
    // the text runs empty and the result is just "...".
    while (!text.empty() && r.MeasureText(font, text + "...", px) > width)
        text.pop_back();
    return text + "...";
}

// One advert as listed in the inventory. The file is relative to the ads directory and serves both
// as the place to save the PNG and as the inventory's creative path.
struct Creative {
    std::string id, format, file;
    ordered_json action;
};

}  // namespace

Raster RenderKitBanner(const PresetRecipe& recipe, const Raster& cover, const std::string& font) {
    Raster r(kAdBannerWidth, kAdBannerHeight);
    const Rgb a = Rgb::Hex(recipe.cover.colors[0]);
    r.LinearGradient(kPanel, kPanel.Mix(a, 0.35f), 0);
    r.Glow(120, 80, 260, Rgb::Hex(recipe.cover.colors[2]), 0.25f);
    r.FillRoundedRect(20, 16, 128, 128, 18, kBackground, 1.0f);
    DrawScaled(r, cover, 20, 16, 128);
    // Leaves 644 pixels from x = 176, so the name ends by 820 and clears the button, which starts
    // at 848.
    const float textWidth = 1080 - 176 - 260;
    r.Text(font, Fit(r, font, "Try " + recipe.name, 48, textWidth), 176, 26, 48, kText, 1.0f);
    r.Text(font, std::to_string(recipe.bpm) + " bpm  |  48 pads  |  free kit", 176, 92, 30,
           kSecondary, 1.0f);
    Button(r, font, "OPEN", 1080 - 232, 40, 200, 80, 36);
    return r;
}

Raster RenderKitInterstitial(const PresetRecipe& recipe, const Raster& cover,
                             const std::string& font) {
    Raster r(kAdInterstitialWidth, kAdInterstitialHeight);
    const Rgb a = Rgb::Hex(recipe.cover.colors[0]), b = Rgb::Hex(recipe.cover.colors[1]);
    r.LinearGradient(kBackground.Mix(a, 0.45f), kBackground, 90);
    r.Glow(540, 760, 700, b, 0.35f);
    const int size = 864;
    // Gives x = 108, the left edge of "NEW KIT" too; the cover ends at y = 1194, above the title
    // at 1260.
    const float x = (1080 - size) / 2.0f, y = 330;
    r.Glow(540, y + size / 2.0f, size * 0.75f, Rgb::Hex(recipe.cover.colors[2]), 0.3f);
    DrawScaled(r, cover, static_cast<int>(x), static_cast<int>(y), size);
    r.Text(font, "NEW KIT", 108, 180, 40, kSecondary, 1.0f);
    const std::string title = Fit(r, font, recipe.name, 96, 864);
    r.Text(font, title, (1080 - r.MeasureText(font, title, 96)) / 2, 1260, 96, kText, 1.0f);
    const std::string line = std::to_string(recipe.bpm) + " bpm  |  48 pads  |  16 effects";
    r.Text(font, line, (1080 - r.MeasureText(font, line, 40)) / 2, 1400, 40, kSecondary, 1.0f);
    Button(r, font, "OPEN IN THE CATALOGUE", 140, 1560, 800, 128, 44);
    return r;
}

Raster RenderLinkBanner(const std::string& font) {
    Raster r(kAdBannerWidth, kAdBannerHeight);
    r.LinearGradient(kPanel, kPanel.Mix(kAccent, 0.3f), 0);
    const char* hues[8] = {"#FF4D5E", "#FF8A3D", "#FFD23F", "#3DDC84",
                           "#2EC4D6", "#4D7CFF", "#9B5DE5", "#F15BB5"};
    for (int i = 0; i < 8; ++i) {
        // Column from the remainder, row from the whole-number division: tile 5 lands in column 1,
        // row 1, at x = 62, y = 84.
        const float px = 28 + (i % 4) * 34.0f, py = 28 + (i / 4) * 56.0f;
        r.FillRoundedRect(px, py, 28, 48, 8, Rgb::Hex(hues[i]), 0.9f);
    }
    r.Text(font, "LoopGrid on the web", 176, 26, 48, kText, 1.0f);
    r.Text(font, "tutorials, new kits, the community", 176, 92, 30, kSecondary, 1.0f);
    Button(r, font, "VISIT", 1080 - 232, 40, 200, 80, 36);
    return r;
}

void WriteHouseAds(const fs::path& out, const std::vector<const PresetRecipe*>& recipes,
                   const std::vector<Raster>& covers, const std::string& font) {
    // Checked before the old directory is removed, so a mismatch leaves the previous adverts in
    // place.
    if (recipes.size() != covers.size())
        throw std::logic_error("WriteHouseAds: one cover per recipe");
    const fs::path dir = out / "remote" / "ads";
    fs::remove_all(dir);
    fs::create_directories(dir / "creatives");

    std::vector<std::pair<Creative, Raster>> creatives;
    for (size_t i = 0; i < recipes.size(); ++i) {
        const PresetRecipe& r = *recipes[i];
        const ordered_json action = {{"type", "catalogue"}, {"preset", r.label}};
        // Ids and file names come from the label, so two recipes with the same label would write
        // over each other's PNGs.
        creatives.push_back({{"kit-" + r.label + "-banner", "banner",
                              "creatives/" + r.label + "-banner.png", action},
                             RenderKitBanner(r, covers[i], font)});
        creatives.push_back({{"kit-" + r.label + "-interstitial", "interstitial",
                              "creatives/" + r.label + "-interstitial.png", action},
                             RenderKitInterstitial(r, covers[i], font)});
    }
    creatives.push_back({{"link-web-banner",
                          "banner",
                          "creatives/link-web-banner.png",
                          {{"type", "url"}, {"url", kAdLinkUrl}}},
                         RenderLinkBanner(font)});

    ordered_json adverts = ordered_json::array();
    for (const auto& [c, raster] : creatives) {
        const fs::path file = dir / c.file;
        raster.WritePng(file.string());
        // Hashes the bytes as they stand on disk, so the sha256 and size describe the saved file
        // itself and not the raster in memory.
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        ordered_json a;
        a["id"] = c.id;
        a["format"] = c.format;
        a["creative"] = c.file;
        a["sha256"] = Sha256Hex(bytes);
        a["size"] = bytes.size();
        a["action"] = c.action;
        adverts.push_back(a);
    }
    ordered_json inventory;
    inventory["version"] = 1;
    inventory["adverts"] = adverts;
    std::ofstream(dir / "inventory.json") << inventory.dump(2) << "\n";
}

}  // namespace padkit
