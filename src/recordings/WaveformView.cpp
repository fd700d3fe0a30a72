/*
 * Binds a view to a file's peaks and paints them as bars. SetSource() numbers each request and
 * stores its task; the continuation hands the result to SetPeaks() only if that number is still
 * current. Draw() then works from whatever peaks are held, so it needs no knowledge of pending
 * work.
 */
#include "recordings/WaveformView.h"

#include <algorithm>
#include <exception>

#include "core/Async.h"
#include "core/Log.h"
#include "ui/Viewport.h"

namespace recordings {

WaveformView::WaveformView() {
    _color = gfx::Color{0x5C / 255.0f, 0x62 / 255.0f, 0x73 / 255.0f, 1};
    _raycastTarget = false;
}

void WaveformView::SetPeaks(WaveformCache::Peaks peaks) {
    _peaks = std::move(peaks);
    if (scene::SceneObject* indicator = LoadedIndicator.Get())
        indicator->SetActive(!_peaks.empty());
}

void WaveformView::SetSource(const std::string& mp3Path) {
    // Advanced even for an empty path, so an answer still on its way cannot refill a cleared view.
    const uint64_t request = ++_request;
    if (mp3Path != _source)
        SetPeaks({});
    _source = mp3Path;
    if (mp3Path.empty())
        return;
    _pending = WaveformCache::Request(mp3Path);
    scene::Ref<WaveformView> self(this);
    _pending.OnCompleted([self, request, mp3Path] {
        WaveformView* view = self.Get();
        // A matching number also guarantees that _pending is this request's task and not a later
        // one's.
        if (!view || view->_request != request)
            return;  // gone, or bound to another file meanwhile
        const core::Task<WaveformCache::Peaks>& peaks = view->_pending;
        if (peaks.IsFailed()) {
            view->SetPeaks({});
            core::Log::Warning("no waveform for " + mp3Path + ": " +
                               core::DescribeException(peaks.Error()));
            return;
        }
        view->SetPeaks(peaks.Result());
    });
}

void WaveformView::Draw(gfx::Canvas& canvas, const gfx::RectF& pixelRect) {
    const gfx::Color rest = DrawColor();
    if (pixelRect.Empty())
        return;
    const float thin = std::max(1.0f, 2 * ui::Viewport::Scale());
    const float midY = pixelRect.y + pixelRect.h / 2;
    if (_peaks.empty()) {
        canvas.FillRoundedRect({pixelRect.x, midY - thin / 2, pixelRect.w, thin}, thin / 2, rest);
        return;
    }
    gfx::Color played = PlayedColor;
    // Multiplying the alphas makes played bars fade together with the rest.
    played.a *= rest.a;
    const float progress = Progress ? std::clamp(Progress->NormalizedValue(), 0.0f, 1.0f) : 0.0f;
    // Needs at least one column, which the flat-line return above ensures.
    const uint8_t loudest = *std::max_element(_peaks.begin(), _peaks.end());
    // Bars at least kMinBarStride apart: on a narrow window neighbouring columns
    // merge (their loudest peak), so bars never blur into a solid shape.
    const size_t columns = _peaks.size();
    // With a 3 px minimum stride, 300 px fit 100 bars; 200 columns then give each bar two, bar 3
    // taking columns 6 and 7. The upper clamp keeps every bar backed by a column of its own on
    // wide rects.
    const size_t bars = std::clamp<size_t>(
        static_cast<size_t>(pixelRect.w / (kMinBarStride * ui::Viewport::Scale())), 1, columns);
    const float stride = pixelRect.w / static_cast<float>(bars);
    const float bar = std::max(1.0f, stride * BarFill);
    for (size_t b = 0; b < bars; ++b) {
        const size_t from = columns * b / bars;
        const size_t to = std::max(from + 1, columns * (b + 1) / bars);
        const uint8_t peak = *std::max_element(_peaks.begin() + static_cast<std::ptrdiff_t>(from),
                                               _peaks.begin() + static_cast<std::ptrdiff_t>(to));
        // An all-silent recording has a loudest peak of 0; it gets level 0, drawn at the thin
        // minimum height, instead of a division by zero.
        const float level = loudest > 0 ? static_cast<float>(peak) / loudest : 0.0f;
        const float h = std::max(thin, level * pixelRect.h);
        const float x = pixelRect.x + stride * static_cast<float>(b) + (stride - bar) / 2;
        // Judged at the bar's centre: of 4 bars at progress 0.5, centres 0.125 and 0.375 count as
        // played.
        const bool isPlayed = (static_cast<float>(b) + 0.5f) / static_cast<float>(bars) < progress;
        canvas.FillRoundedRect({x, midY - h / 2, bar, h}, bar / 2, isPlayed ? played : rest);
    }
}

}  // namespace recordings
