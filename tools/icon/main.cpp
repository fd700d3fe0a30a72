// loopgrid_icon: draws the app's menu icon with the app's own offscreen renderer (a dark
// panel holding a 4 x 4 block of pads in the channel hues, some lit, one armed) and writes
// it as PNG files, one per size asked for.
//
//   loopgrid_icon OUT_DIR SIZE...   writes OUT_DIR/<SIZE>x<SIZE>/loopgrid.png
//
// The offscreen renderer's read-back is opaque, so the icon is drawn twice, on black and on
// white, and the alpha of each pixel is recovered from the difference (a pixel the drawing
// covers fully reads the same on both; an uncovered one reads black and white).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Canvas.h"
#include "gfx/Color.h"
#include "gfx/Image.h"
#include "gfx/OffscreenRenderer.h"
#include "gfx/SdlSession.h"

namespace {

gfx::Color Mix(gfx::Color over, gfx::Color base, float amount) {
    return gfx::Color::Lerp(base, over, amount);
}

// Sizes are on a 256-unit square and scale with the icon.
void Draw(gfx::Canvas& c, float size, gfx::Color background) {
    const float u = size / 256.0f;
    c.Clear(background);
    const gfx::Color panel = gfx::Color::FromHex("#111319");
    const gfx::Color hairline = gfx::Color::FromHex("#2E3342");
    c.FillRoundedRect({8 * u, 8 * u, 240 * u, 240 * u}, 44 * u, panel);
    c.StrokeRoundedRect({8 * u, 8 * u, 240 * u, 240 * u}, 44 * u, std::max(1.0f, 3 * u), hairline);
    // Four channels (columns) in their hues; the lit pads form a rising line, and one pad
    // waits armed: the launchpad mid-performance.
    const char* hues[4] = {"#FF4D5E", "#FFD23F", "#2EC4D6", "#9B5DE5"};
    const int lit[4] = {3, 2, 1, 0};  // row of the playing pad in each column, 0 = top
    const int armedColumn = 2, armedRow = 3;
    const float pad = 44 * u, gap = 10 * u, origin = 128 * u - (4 * pad + 3 * gap) / 2;
    for (int col = 0; col < 4; ++col) {
        const gfx::Color hue = gfx::Color::FromHex(hues[col]);
        for (int row = 0; row < 4; ++row) {
            float brightness = 0.3f;
            if (row == lit[col])
                brightness = 1.0f;
            else if (col == armedColumn && row == armedRow)
                brightness = 0.6f;
            const gfx::RectF r{origin + col * (pad + gap), origin + row * (pad + gap), pad, pad};
            c.FillRoundedRect(r, 9 * u, Mix(hue, panel, brightness));
        }
    }
}

std::shared_ptr<gfx::Image> Render(int size, gfx::Color background) {
    gfx::OffscreenRenderer renderer(size, size);
    gfx::Canvas& canvas = renderer.BeginFrame();
    Draw(canvas, static_cast<float>(size), background);
    auto image = renderer.ReadPixels();
    renderer.EndFrame();
    return image;
}

std::shared_ptr<gfx::Image> RenderWithAlpha(int size) {
    const auto onBlack = Render(size, gfx::Color{0, 0, 0, 1});
    const auto onWhite = Render(size, gfx::Color{1, 1, 1, 1});
    const auto& b = onBlack->Pixels();
    const auto& w = onWhite->Pixels();
    std::vector<uint8_t> rgba(b.size());
    for (size_t i = 0; i < b.size(); i += 4) {
        // Over black a pixel reads colour * alpha; over white colour * alpha + (1 - alpha).
        int alpha = 255 - (int(w[i + 1]) - int(b[i + 1]));
        alpha = std::clamp(alpha, 0, 255);
        for (int k = 0; k < 3; ++k)
            rgba[i + k] =
                alpha == 0 ? 0 : static_cast<uint8_t>(std::min(255, b[i + k] * 255 / alpha));
        rgba[i + 3] = static_cast<uint8_t>(alpha);
    }
    return gfx::Image::FromRgba(size, size, std::move(rgba));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: loopgrid_icon OUT_DIR SIZE...\n");
        return 2;
    }
    try {
        gfx::SdlSession session(true);
        const std::filesystem::path out = argv[1];
        for (int i = 2; i < argc; ++i) {
            const int size = std::stoi(argv[i]);
            if (size < 16 || size > 1024)
                throw std::invalid_argument(std::string("icon size out of range: ") + argv[i]);
            const std::string name = std::to_string(size) + "x" + std::to_string(size);
            std::filesystem::create_directories(out / name);
            RenderWithAlpha(size)->SavePng((out / name / "loopgrid.png").string());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "loopgrid_icon: %s\n", e.what());
        return 1;
    }
    return 0;
}
