#pragma once
// Helpers of the padkit tests: the generated content directory, the recipes, an
// independent Ogg Vorbis decoder (libvorbisfile) and the loop-join measure.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Recipe.h"

namespace padkit_test {

std::filesystem::path ContentDir();
std::filesystem::path RecipesDir();
std::filesystem::path PadkitBinary();

std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
nlohmann::json ReadJson(const std::filesystem::path& path);

struct Decoded {
    int rate = 0, channels = 0;
    int64_t pcmTotal = 0;          // what the stream declares (ov_pcm_total)
    std::vector<int16_t> samples;  // interleaved, everything the decoder returned
    size_t Frames() const { return channels ? samples.size() / channels : 0; }
};
// Throws std::runtime_error when the bytes are not a decodable Vorbis stream.
Decoded DecodeVorbis(const std::vector<uint8_t>& bytes);

// How much larger the step from the last frame to the first is than the signal's own
// steps: the wrap step, less an allowance of 256 LSB for the codec's own error, divided
// by the larger of the 99.9th percentile of all
// sample-to-sample steps and the largest step within 32 frames of the join (per channel,
// worst channel). Around 1 the join is as smooth as the loop itself; a click is 10 or more.
double JoinRatio(const std::vector<int16_t>& interleaved, int channels);

// The local file behind a catalogue location ("remote://x" is served from content/remote/x).
std::filesystem::path LocationPath(const std::string& location);

}  // namespace padkit_test
