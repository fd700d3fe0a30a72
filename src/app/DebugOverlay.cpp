/*
 * Turns the latest figures into one block of text and paints it on a panel, line by line. Update
 * rebuilds the text at a limited rate and Draw only reads it, so frames in between show the same
 * lines. While hidden, neither does anything and the old text is kept.
 */
#include "app/DebugOverlay.h"

#include <fmt/format.h>

#include <string_view>

namespace app {

std::string DebugOverlay::Format(const Figures& f) {
    // The output latency is the buffer the device holds: a frame rendered now is heard
    // one buffer later.
    const double bufferMs = f.sampleRate > 0 ? 1000.0 * f.bufferFrames / f.sampleRate : 0.0;
    // At 48000 Hz a buffer of 128 frames shows as 2.7 ms; a sample rate of 0 shows 0.0 instead of
    // dividing by it.
    return fmt::format(
        "underruns {}\nbuffer {} frames\noutput latency {:.1f} ms\nmixer {}\nframe {:.2f} ms",
        f.underruns, f.bufferFrames, bufferMs, f.mixerScheduling.empty() ? "-" : f.mixerScheduling,
        f.frameMs);
}

void DebugOverlay::Update(const Figures& figures, int64_t nowNs) {
    if (!_visible)
        return;
    // _have lets the first update through whatever the clock reads; later ones wait a quarter of a
    // second.
    if (_have && nowNs - _lastNs < 250000000)
        return;
    _have = true;
    _lastNs = nowNs;
    _lines = Format(figures);
}

void DebugOverlay::Draw(gfx::Canvas& canvas) const {
    if (!_visible || _lines.empty())
        return;
    // Sizes are written for a canvas 1080 wide and scale with its width alone.
    const float scale = static_cast<float>(canvas.Width()) / 1080.0f;
    const float size = 30.0f * scale;
    const float pad = 16.0f * scale;
    const float lineHeight = size * 1.25f;
    int lines = 1;
    for (char c : _lines)
        lines += c == '\n';
    // The height follows the line count: five lines at scale 1 give 5 * 37.5 + 32 = 219.5.
    const gfx::RectF panel{pad, pad, 520.0f * scale, lines * lineHeight + 2 * pad};
    canvas.FillRoundedRect(panel, 12.0f * scale,
                           gfx::Color{0x1A / 255.0f, 0x1D / 255.0f, 0x26 / 255.0f, 0.9f});
    float y = panel.y + pad;
    std::string_view rest(_lines);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        canvas.DrawText(line, panel.x + pad, y, size, false,
                        gfx::Color{0xE8 / 255.0f, 0xEA / 255.0f, 0xF0 / 255.0f, 1});
        y += lineHeight;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace app
