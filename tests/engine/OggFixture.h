#pragma once
// Small Ogg Vorbis fixtures made by the tests themselves: loops with a click at every
// beat over a channel-specific tone, so starts and positions can be measured in the mix.

#include <cstdint>
#include <vector>

namespace enginetest {

// Encodes interleaved float PCM (any channel count) as an Ogg Vorbis file in memory.
std::vector<uint8_t> EncodeOgg(const std::vector<float>& interleaved, int channels, int rate);

// A stereo loop of `bars` bars of four beats at `bpm`, 44100 Hz: a quiet sine at
// `toneHz` plus a short loud click at each beat.
std::vector<uint8_t> MakeClickLoop(int bpm, int bars, float toneHz, float toneLevel = 0.2f);

// A stereo one-shot: `ms` of a sine at `toneHz` with a short fade-out.
std::vector<uint8_t> MakeTone(float toneHz, int ms, float level = 0.5f);

}  // namespace enginetest
