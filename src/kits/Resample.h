#pragma once
// Changes a sound's length by resampling (libsoxr, high quality): to the kits' sample rate,
// or a loop to an exact frame count when it is off by a hair. A loop is resampled as it
// plays round (a margin of its own end before its start and of its start after its end),
// so its join stays seamless.

#include <cstddef>

#include "kits/Stereo.h"

namespace kits {

// `in` resampled to exactly `outFrames` frames (the rate ratio is outFrames / frames).
Stereo ResampleTo(const Stereo& in, size_t outFrames, bool loop);

// Time-stretch with Rubber Band (pitch kept) to exactly `outFrames`; for loops that are
// a little off whole bars. The loop is stretched with margins of itself, like ResampleTo.
Stereo StretchTo(const Stereo& in, size_t outFrames, int sampleRate);

}  // namespace kits
