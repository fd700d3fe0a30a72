/*
 * Paints a preset's 512 by 512 cover in layers: a background design picked by the recipe's style
 * (the pad field when no other name matches), then a dark scrim, the title text, a vignette and
 * grain. One random source seeded from the recipe feeds the chosen design, and its draws are
 * consumed in loop order, so adding, dropping or moving a draw changes the rest of the picture. A
 * second entry point lays finished covers side by side with captions.
 */
#include "CoverArt.h"

#include <algorithm>
#include <cmath>

#include "Dsp.h"

namespace padkit {

namespace {

const char* kHues[8] = {"#FF4D5E", "#FF8A3D", "#FFD23F", "#3DDC84",
                        "#2EC4D6", "#4D7CFF", "#9B5DE5", "#F15BB5"};

void PadsDesign(Raster& r, const PresetRecipe& p, Rng& rng) {
    Rgb a = Rgb::Hex(p.cover.colors[0]), b = Rgb::Hex(p.cover.colors[1]);
    Rgb c = Rgb::Hex(p.cover.colors[2]);
    r.LinearGradient(a, b, 55);
    r.Glow(370, 150, 330, c, 0.55f);
    // A tilted field of pads: a few lit in channel hues, the rest dim.
    const int n = 5;
    // Pads repeat every 72 pixels, and the last one ends at x 498 and y 376, just above the scrim
    // that RenderCover starts at row 380.
    const float cell = 58, gap = 14, ox = 128, oy = 30;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            float x = ox + col * (cell + gap) + row * 6.0f;
            float y = oy + row * (cell + gap);
            bool lit = rng.Uniform() < 0.38;
            // Steps of 3 across and 1 down give adjacent pads in a row or column different hues;
            // row 1, column 2 takes entry 7. The modulus has to match the length of kHues.
            Rgb hue = Rgb::Hex(kHues[(row + col * 3) % 8]);
            if (lit) {
                r.Glow(x + cell / 2, y + cell / 2, cell * 1.3f, hue, 0.45f);
                r.FillRoundedRect(x, y, cell, cell, 12, hue, 0.95f);
            } else {
                r.FillRoundedRect(x, y, cell, cell, 12, Rgb{1, 1, 1}, 0.08f);
                r.FillRoundedRect(x + 2, y + 2, cell - 4, cell - 4, 10, hue.Scale(0.3f), 0.35f);
            }
        }
}

void RingsDesign(Raster& r, const PresetRecipe& p, Rng& rng) {
    Rgb a = Rgb::Hex(p.cover.colors[0]), b = Rgb::Hex(p.cover.colors[1]);
    Rgb c = Rgb::Hex(p.cover.colors[2]);
    r.LinearGradient(a, a.Mix(b, 0.35f), 100);
    float cx = 330, cy = 190;
    r.Glow(cx, cy, 300, b, 0.6f);
    for (int k = 0; k < 14; ++k) {
        float rad = 26.0f + k * 19.0f + static_cast<float>(rng.Uniform()) * 6;
        float th = k % 3 == 0 ? 5.0f : 2.0f;
        Rgb col = b.Mix(c, k / 13.0f);
        r.Ring(cx, cy, rad, th, col, 0.85f - k * 0.045f);
    }
    r.FillCircle(cx, cy, 22, c, 1.0f);
    r.Glow(cx, cy, 90, c, 0.8f);
    // Falling sparks.
    for (int k = 0; k < 40; ++k) {
        // Separate declarators fix the draw order as x, then y; as two arguments of one call their
        // order would be unspecified.
        float x = static_cast<float>(rng.Uniform() * 512),
              y = static_cast<float>(rng.Uniform() * 512);
        r.FillCircle(x, y, 1.0f + static_cast<float>(rng.Uniform()) * 1.8f, c, 0.7f);
    }
}

void SunsetDesign(Raster& r, const PresetRecipe& p, Rng& rng) {
    Rgb a = Rgb::Hex(p.cover.colors[0]), b = Rgb::Hex(p.cover.colors[1]);
    Rgb c = Rgb::Hex(p.cover.colors[2]);
    r.LinearGradient(a, b, 90);
    float cx = 256, cy = 250, rad = 150;
    r.Glow(cx, cy, 320, c, 0.5f);
    // A striped sun: stripes widen towards the horizon.
    for (int y = static_cast<int>(cy - rad); y <= static_cast<int>(cy + rad); ++y)
        for (int x = static_cast<int>(cx - rad); x <= static_cast<int>(cx + rad); ++x) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // Fades the rim over one pixel: a centre distance of 149.5 gives 1, 150 gives 0.5 and
            // 150.5 gives 0.
            float cover = std::clamp(rad - d + 0.5f, 0.0f, 1.0f);
            float u = (y - (cy - rad)) / (2 * rad);
            if (u > 0.5f) {
                // The lower half splits into five 30-pixel bands whose top part is cut out. At u =
                // 0.72 the band position is 0.2, under the limit of 0.264, so the pixel is cut; at
                // 0.75 it is 0.5 against 0.3 and stays.
                float band = std::fmod((u - 0.5f) * 10.0f, 1.0f);
                if (band < (u - 0.5f) * 1.2f)
                    cover = 0;
            }
            r.Blend(x, y, c.Mix(Rgb::Hex("#FF8A3D"), u), cover);
        }
    // Hills.
    for (int x = 0; x < 512; ++x) {
        // Rows grow downwards, so a pixel below a ridge has y above h. The second, darker hill is
        // blended after the first and covers it where they overlap.
        float h1 = 360 + 22 * std::sin(x * 0.012f + 1.0f) + 10 * std::sin(x * 0.031f);
        float h2 = 395 + 16 * std::sin(x * 0.018f + 2.5f);
        for (int y = 0; y < 512; ++y) {
            if (y > h1)
                r.Blend(x, y, a.Scale(0.7f), std::clamp(y - h1, 0.0f, 1.0f));
            if (y > h2)
                r.Blend(x, y, a.Scale(0.45f), std::clamp(y - h2, 0.0f, 1.0f));
        }
    }
    for (int k = 0; k < 50; ++k) {
        float x = static_cast<float>(rng.Uniform() * 512),
              y = static_cast<float>(rng.Uniform() * 200);
        r.FillCircle(x, y, 0.8f + static_cast<float>(rng.Uniform()), Rgb{1, 1, 1}, 0.6f);
    }
}

}  // namespace

Raster RenderCover(const PresetRecipe& p, const std::string& fontPath) {
    Raster r(512, 512);
    Rng rng(p.seed * 7 + 11);
    if (p.cover.style == "rings")
        RingsDesign(r, p, rng);
    else if (p.cover.style == "sunset")
        SunsetDesign(r, p, rng);
    else
        PadsDesign(r, p, rng);

    // Title block: a dark scrim at the bottom, the name, the tempo and key.
    for (int y = 380; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            r.Blend(x, y, Rgb::Hex("#111319"), (y - 380) / 132.0f * 0.75f);
    // Names wider than 440 pixels are scaled down in proportion: a measured 550 turns size 62 into
    // 49.6.
    float size = 62;
    float w = r.MeasureText(fontPath, p.name, size);
    if (w > 440)
        size *= 440 / w;
    r.Text(fontPath, p.name, 38, 404, size, Rgb{0, 0, 0}, 0.35f);
    r.Text(fontPath, p.name, 36, 402, size, Rgb::Hex("#FFFFFF"), 1.0f);
    std::string sub = p.cover.subtitle.empty() ? std::to_string(p.bpm) + " BPM  \xC2\xB7  " + p.key
                                               : p.cover.subtitle;
    r.Text(fontPath, sub, 38, 404 + size + 8, 22, Rgb::Hex("#E8EAF0"), 0.8f);
    r.FillRoundedRect(36, 392, 56, 5, 2.5f, Rgb::Hex(p.cover.colors[2]), 1.0f);
    r.Vignette(0.25f);
    r.Grain(p.seed + 3, 0.012f);
    return r;
}

// recipes[i] captions covers[i], so both lists need the same order and recipes must be at least as
// long.
Raster RenderContactSheet(const std::vector<const PresetRecipe*>& recipes,
                          const std::vector<Raster>& covers, const std::string& fontPath) {
    const int margin = 40, label = 70, size = 512;
    int n = static_cast<int>(covers.size());
    // One margin precedes the first cover and one follows each, so three covers need 40 + 3 * 552
    // = 1696 pixels.
    Raster sheet(margin + n * (size + margin), margin * 2 + size + label + 60);
    sheet.LinearGradient(Rgb::Hex("#111319"), Rgb::Hex("#1A1D26"), 90);
    sheet.Text(fontPath, "LoopGrid presets", margin, 18, 34, Rgb::Hex("#E8EAF0"), 1.0f);
    for (int i = 0; i < n; ++i) {
        int x = margin + i * (size + margin), y = margin + 60;
        sheet.FillRoundedRect(x - 4.0f, y - 4.0f, size + 8.0f, size + 8.0f, 22, Rgb::Hex("#2E3342"),
                              1);
        sheet.Draw(covers[i], x, y);
        const PresetRecipe& p = *recipes[i];
        std::string line = p.name + "  (" + p.label + ", " + std::to_string(p.bpm) + " BPM" +
                           (p.remote ? ", remote" : "") + ")";
        sheet.Text(fontPath, line, static_cast<float>(x), static_cast<float>(y + size + 18), 26,
                   Rgb::Hex("#9AA0B2"), 1.0f);
    }
    return sheet;
}

}  // namespace padkit
