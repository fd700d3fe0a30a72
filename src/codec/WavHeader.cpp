/*
 * Builds the RIFF, format and data chunk headers byte by byte in little-endian order, so the
 * result does not depend on the host.
 */
#include "codec/WavHeader.h"

#include <cstring>

namespace codec {
namespace {

void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::array<uint8_t, 44> MakeWavHeader(int rate, int channels, uint64_t dataBytes) {
    std::array<uint8_t, 44> h{};
    // Callers keep dataBytes within kWavMaxDataBytes; a larger value would lose its high bits here
    // or wrap the 36 + data below.
    const auto data = static_cast<uint32_t>(dataBytes);
    const auto blockAlign = static_cast<uint16_t>(channels * 2);
    std::memcpy(h.data(), "RIFF", 4);
    Put32(h.data() + 4, 36 + data);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    Put32(h.data() + 16, 16);
    Put16(h.data() + 20, 1);
    Put16(h.data() + 22, static_cast<uint16_t>(channels));
    Put32(h.data() + 24, static_cast<uint32_t>(rate));
    // Bytes per second: 48000 Hz stereo has a blockAlign of 4 and gives 192000.
    Put32(h.data() + 28, static_cast<uint32_t>(rate) * blockAlign);
    Put16(h.data() + 32, blockAlign);
    Put16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    Put32(h.data() + 40, data);
    return h;
}

}  // namespace codec
