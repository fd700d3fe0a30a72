#pragma once
// Renders one voice into a mix buffer: 4-point Catmull-Rom interpolation of the 16-bit
// source at any rate ratio, loop regions, and a gain ramp across the block. The inner run
// works on whole stretches of frames whose neighbours need no wrapping (SSE2 when
// available); only the frames around the edges take the careful path.

#include <cstdint>

#include "mixer/VoiceState.h"

namespace mixer {

class VoiceRenderer {
  public:
    // Adds frames of the voice to out (interleaved stereo). ratio = source frames per
    // output frame. False once the voice has ended (end of a one-shot, stop faded out).
    static bool Render(VoiceState& voice, float* out, int frames, double ratio);
    // The 32.32 step per output frame Render uses for ratio (what scheduling counts with).
    static uint64_t Step(double ratio);
};

}  // namespace mixer
