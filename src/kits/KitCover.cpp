/*
 * Paints the cover from back to front on one raster: gradient and glow, pads, a dark band, the
 * text, then vignette and grain. Each step draws over the ones before, so their order matters. A
 * hash of the kit's name picks the two main hues and seeds both the choice of lit pads and the
 * grain.
 */
#include "kits/KitCover.h"

#include <algorithm>
#include <cstdint>

#include "kits/Rng.h"

namespace kits {

namespace {

const char* kHues[8] = {"#FF4D5E", "#FF8A3D", "#FFD23F", "#3DDC84",
                        "#2EC4D6", "#4D7CFF", "#9B5DE5", "#F15BB5"};

// The bytes are taken unsigned so that UTF-8 names hash alike whether or not char is signed.
uint64_t NameSeed(const std::string& name) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

Raster RenderKitCover(const std::string& name, int bpm, int loops, int oneshots,
                      const std::string& fontPath) {
    Raster r(512, 512);
    const uint64_t seed = NameSeed(name);
    Rng rng(seed);
    const int hue = static_cast<int>(seed % 8);
    const Rgb accent = Rgb::Hex(kHues[hue]);
    const Rgb second = Rgb::Hex(kHues[(hue + 3) % 8]);
    r.LinearGradient(Rgb::Hex("#111319"), accent.Scale(0.35f), 55);
    r.Glow(360, 150, 320, second, 0.45f);
    // A grid of pads, a few lit in channel hues: as many lit as the kit has sounds.
    const int rows = 5, cols = 6;
    const float cell = 52, gap = 12, ox = 82, oy = 36;
    // A chance for each cell, not a count: 24 sounds give 0.5, 4 sounds are raised to 0.15 and 48
    // are held at 0.6.
    const float lit = std::clamp((loops + oneshots) / 48.0f, 0.15f, 0.6f);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const float x = ox + col * (cell + gap) + row * 5.0f;
            const float y = oy + row * (cell + gap);
            const Rgb h = Rgb::Hex(kHues[(row + col * 3 + hue) % 8]);
            if (rng.Uniform() < lit) {
                r.Glow(x + cell / 2, y + cell / 2, cell * 1.3f, h, 0.4f);
                r.FillRoundedRect(x, y, cell, cell, 12, h, 0.95f);
            } else {
                r.FillRoundedRect(x, y, cell, cell, 12, Rgb{1, 1, 1}, 0.07f);
                r.FillRoundedRect(x + 2, y + 2, cell - 4, cell - 4, 10, h.Scale(0.3f), 0.35f);
            }
        }

    // Darkens the bottom from nothing at row 380 to nearly 0.8 at row 511, so white text reads
    // over lit pads.
    for (int y = 380; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            r.Blend(x, y, Rgb::Hex("#111319"), (y - 380) / 132.0f * 0.8f);
    float size = 56;
    const float w = r.MeasureText(fontPath, name, size);
    // Width grows in step with size, so one scaling is enough: 550 wide at 56 becomes 44.8.
    if (w > 440)
        size *= 440 / w;
    r.Text(fontPath, name, 38, 404, size, Rgb{0, 0, 0}, 0.35f);
    r.Text(fontPath, name, 36, 402, size, Rgb::Hex("#FFFFFF"), 1.0f);
    const std::string sub = std::to_string(bpm) + " BPM  \xC2\xB7  " + std::to_string(loops) +
                            (loops == 1 ? " loop  \xC2\xB7  " : " loops  \xC2\xB7  ") +
                            std::to_string(oneshots) + (oneshots == 1 ? " one-shot" : " one-shots");
    float subSize = 22;
    const float subWidth = r.MeasureText(fontPath, sub, subSize);
    if (subWidth > 440)
        subSize *= 440 / subWidth;
    r.Text(fontPath, sub, 38, 404 + size + 8, subSize, Rgb::Hex("#E8EAF0"), 0.8f);
    r.FillRoundedRect(36, 392, 56, 5, 2.5f, accent, 1.0f);
    r.Vignette(0.25f);
    r.Grain(seed + 3, 0.012f);
    return r;
}

}  // namespace kits
