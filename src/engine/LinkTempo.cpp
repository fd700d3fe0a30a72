/*
 * Scales the session's tempo by the kit's, limits it to the engine's range and explains any limit
 * in a message.
 */
#include "engine/LinkTempo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/TimingOptions.h"

namespace engine {

LinkTempo LinkTempo::For(double sessionBpm, int kitBpm) {
    LinkTempo t;
    if (kitBpm <= 0 || !std::isfinite(sessionBpm) || sessionBpm <= 0.0) {
        t.clamped = true;
        t.message = "Link: the session's tempo cannot be followed; the kit's tempo stays";
        // hundredths keeps its default of 10000 here.
        return t;
    }
    const double want = sessionBpm * 10000.0 / kitBpm;
    constexpr int32_t lo = TimingOptions::kMinTempoPercent * 100;
    constexpr int32_t hi = TimingOptions::kMaxTempoPercent * 100;
    // Clamping before the cast keeps a huge tempo within int32_t: 300 bpm on a 100 bpm kit wants
    // 30000 and gives 20000.
    const auto h = static_cast<int32_t>(std::llround(std::clamp(want, double{lo}, double{hi})));
    t.hundredths = h;
    // The half-unit margin spares values that round to a limit anyway: 20000.4 becomes 20000 with
    // no message.
    if (want < lo - 0.5 || want > hi + 0.5) {
        t.clamped = true;
        char text[200];
        std::snprintf(text, sizeof text,
                      "Link: the session's tempo %.2f bpm is outside 50..200 %% of the kit's "
                      "%d bpm; playing at %.2f bpm (%d %%)",
                      sessionBpm, kitBpm, kitBpm * h / 10000.0, h / 100);
        t.message = text;
    }
    return t;
}

}  // namespace engine
