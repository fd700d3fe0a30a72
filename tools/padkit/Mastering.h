#pragma once
// Loudness mastering of a rendered sound: measures EBU R128 integrated loudness with
// libebur128, sets the gain to the target and keeps true peaks under the ceiling with a
// memoryless soft knee (memoryless, so a loop's join stays untouched).

#include "Dsp.h"

namespace padkit {

struct Loudness {
    double integrated = -70;  // LUFS
    double truePeak = 0;      // dBTP
};

Loudness MeasureLoudness(const Stereo& sound, bool truePeak = true);
Loudness MeasureLoudness(const float* interleaved, size_t frames, int channels, int rate,
                         bool truePeak = true);

// Returns the loudness after mastering.
Loudness Master(Stereo& sound, double targetLufs, double ceilingDbtp);

}  // namespace padkit
