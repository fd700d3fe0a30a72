#pragma once
// A whole sound file (WAV, FLAC, ...) read as interleaved floats through libsndfile: what
// the checks of written takes and stems compare.

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

struct SoundFileAudio {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    size_t Frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

// Every frame of the file at `path`; false with `error` set when it cannot be opened or
// read to its end.
bool ReadSoundFile(const std::string& path, SoundFileAudio& audio, std::string& error);

}  // namespace testsupport
