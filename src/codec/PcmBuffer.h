#pragma once
// Decoded audio held as interleaved 16-bit samples, the form every sound is kept in.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codec {

struct PcmBuffer {
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved

    size_t Frames() const {
        return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0;
    }
};

}  // namespace codec
