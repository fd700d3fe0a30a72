#pragma once
// The file format of a take's lossless master and stems: FLAC (24-bit integer; FLAC holds
// no floats) or WAV (32-bit float, for renders that want the mix bit for bit).

#include <optional>
#include <string>

namespace codec {

enum class StemFormat { Flac24, WavFloat };

// ".flac" or ".wav".
const char* StemExtension(StemFormat format);
// "flac" -> Flac24, "wav" -> WavFloat; nothing for any other name.
std::optional<StemFormat> ParseStemFormat(const std::string& name);

}  // namespace codec
