#pragma once
// Decodes a whole MP3 file (libmpg123) into 16-bit PCM of its exact length: the encoder
// delay and padding recorded in the LAME/Xing tag are removed (gapless).

#include <string>

#include "codec/DecodeError.h"
#include "codec/PcmBuffer.h"

namespace codec {

// Throws DecodeError if the file cannot be opened, holds no MPEG audio, changes format
// midway, or would decode to more than kMaxDecodedSamples.
PcmBuffer DecodeMp3File(const std::string& path);

}  // namespace codec
