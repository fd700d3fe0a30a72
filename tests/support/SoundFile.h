#pragma once
// A whole sound file (WAV, FLAC, ...) read as interleaved floats through libsndfile, and
// how two of them line up: what the checks of written takes and stems compare.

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

// The lag (in frames, within +-maxLag) at which interleaved stereo `b` best matches `a` over
// `frames` frames of the left channel from `from` on, by the first differences (the
// transients and the highs, whose peak is sharp).
int BestLagOfLeft(const std::vector<float>& a, const std::vector<float>& b, size_t from,
                  size_t frames, int maxLag);

}  // namespace testsupport
