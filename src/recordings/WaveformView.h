#pragma once
// Draws a recording's waveform (WaveformCache's peak columns) as rounded bars across its
// rect, normalised to the loudest column; the bars left of the progress slider's value
// take PlayedColor, the others the graphic's colour. The peaks come from a worker, so
// binding a view to a file never decodes on the main thread; until they arrive (or when
// the file cannot be read) a flat line is drawn. Registered as "WaveformView".

#include <cstdint>
#include <string>

#include "core/Task.h"
#include "recordings/WaveformCache.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "ui/Graphic.h"
#include "ui/Slider.h"

namespace recordings {

class WaveformView : public ui::Graphic {
  public:
    WaveformView();

    gfx::Color PlayedColor{0x3C / 255.0f, 0x78 / 255.0f, 1, 1};
    // The slider whose value (0..1) marks the played part; optional.
    scene::Ref<ui::Slider> Progress;
    // Made active while peaks are shown and inactive while they are awaited (scripts wait
    // for it); optional.
    scene::Ref<scene::SceneObject> LoadedIndicator;
    // Share of a bar's stride the bar covers.
    float BarFill = 0.6f;
    // Smallest distance between bars, in canvas units (3 px on the default 540 px window).
    static constexpr float kMinBarStride = 6.0f;

    // Shows the waveform of this MP3 file ("" shows none). Asks the cache again even for
    // the file already shown (a record may have been replaced); the old picture stays
    // until the answer comes.
    void SetSource(const std::string& mp3Path);
    const std::string& Source() const { return _source; }
    const WaveformCache::Peaks& Peaks() const { return _peaks; }
    bool HasPeaks() const { return !_peaks.empty(); }

    void Draw(gfx::Canvas& canvas, const gfx::RectF& pixelRect) override;

  private:
    void SetPeaks(WaveformCache::Peaks peaks);

    std::string _source;
    uint64_t _request = 0;
    // The latest request's peaks; its continuation reaches the view through a Ref and reads
    // the result from here (a continuation holding its own task would keep it alive for good
    // if the task were never completed).
    core::Task<WaveformCache::Peaks> _pending;
    WaveformCache::Peaks _peaks;
};

}  // namespace recordings
