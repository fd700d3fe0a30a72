#pragma once
// Writes a 16-bit PCM WAV file from float samples as they come (captures of the output,
// offline renders). Does file I/O: not for the audio thread's real-time path.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codec/WavError.h"

namespace codec {

class WavStreamWriter {
  public:
    // Creates (replaces) the file with a provisional header. Throws WavError.
    WavStreamWriter(const std::string& path, int rate, int channels);
    // Closes the file if still open; an error is logged, not thrown.
    ~WavStreamWriter();
    WavStreamWriter(const WavStreamWriter&) = delete;
    WavStreamWriter& operator=(const WavStreamWriter&) = delete;

    // Appends interleaved float frames, saturated to 16 bits. Throws WavError on an I/O
    // error, after Close, or when the file would pass the 4 GiB limit of the format.
    void WriteFloat(const float* interleaved, size_t frames);
    // Writes the final sizes into the header and closes the file. Idempotent. Throws WavError.
    void Close();

    uint64_t FramesWritten() const { return _frames; }

  private:
    std::string _path;
    int _rate;
    int _channels;
    std::FILE* _file = nullptr;
    uint64_t _frames = 0;
    std::vector<uint8_t> _scratch;
};

}  // namespace codec
