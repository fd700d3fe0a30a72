#pragma once
// The 44-byte canonical header of a 16-bit PCM WAV file, shared by the WAV writers.

#include <array>
#include <cstdint>

namespace codec {

// Largest data chunk a RIFF file can describe alongside its 36 bytes of header chunks.
inline constexpr uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - 36;

std::array<uint8_t, 44> MakeWavHeader(int rate, int channels, uint64_t dataBytes);

}  // namespace codec
