#pragma once
// Loudness mastering of a rendered sound: measures EBU R128 integrated loudness with
// libebur128, sets the gain to the target and keeps true peaks under the ceiling with a
// memoryless soft knee (memoryless, so a loop's join stays untouched).

#include "kits/Stereo.h"

namespace kits {

struct Loudness {
    double integrated = -70;  // LUFS
    double truePeak = 0;      // dBTP
};

// A sound at the kits' rate, 44100 Hz.
Loudness MeasureLoudness(const Stereo& sound, bool truePeak = true);
Loudness MeasureLoudness(const float* interleaved, size_t frames, int channels, int rate,
                         bool truePeak = true);

// Returns the loudness after mastering.
Loudness Master(Stereo& sound, double targetLufs, double ceilingDbtp);

}  // namespace kits
