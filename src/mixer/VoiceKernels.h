#pragma once
// The inner runs of the voice renderer: Catmull-Rom interpolation of 16-bit mono or
// stereo sources added to a stereo mix with a linear gain ramp, for stretches where every
// neighbour frame lies inside the data. An AVX2/FMA version is picked at start-up when the
// processor has it; SSE2 (or scalar code off x86) otherwise.

#include <cstdint>

namespace mixer {

class VoiceKernels {
  public:
    // Adds n frames to out; pos (32.32 frames) and gain (per frame += dg, applied after
    // the step) are carried across calls.
    using Run = void (*)(float* out, int n, const int16_t* src, uint64_t& pos, uint64_t step,
                         float& gain, float dg);

    static Run Stereo();
    static Run Mono();

    // The portable versions, for comparison in tests.
    static void StereoPortable(float* out, int n, const int16_t* src, uint64_t& pos, uint64_t step,
                               float& gain, float dg);
    static void MonoPortable(float* out, int n, const int16_t* src, uint64_t& pos, uint64_t step,
                             float& gain, float dg);
    static bool HasAvx2();
};

}  // namespace mixer
