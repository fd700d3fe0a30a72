#pragma once
// Decodes a whole MP3 file (libmpg123) into 16-bit PCM of its exact length: the encoder
// delay and padding recorded in the LAME/Xing tag are removed (gapless).

#include <cstddef>
#include <string>

#include "codec/DecodeError.h"
#include "codec/PcmBuffer.h"

namespace codec {

// Largest decoded recording accepted, in samples (all channels): four hours of 48 kHz
// stereo (2.8 GB of PCM).
inline constexpr size_t kMaxMp3DecodedSamples = size_t{48000} * 2 * 3600 * 4;

// Throws DecodeError if the file cannot be opened, holds no MPEG audio, changes format
// midway, or would decode to more than kMaxMp3DecodedSamples.
PcmBuffer DecodeMp3File(const std::string& path);

}  // namespace codec
