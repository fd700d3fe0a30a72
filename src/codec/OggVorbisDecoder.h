#pragma once
// Decodes a whole Ogg Vorbis file held in memory (mono or stereo, any rate) into 16-bit PCM.

#include <cstddef>
#include <cstdint>

#include "codec/DecodeError.h"
#include "codec/PcmBuffer.h"

namespace codec {

// Largest decoded sample accepted, in samples (all channels): ten minutes of 48 kHz stereo
// (115 MB). Pad samples last seconds; a file that yields more is refused rather than
// exhausting memory.
inline constexpr size_t kMaxDecodedSamples = size_t{48000} * 2 * 600;

// Throws DecodeError on empty, truncated, non-Ogg or corrupt input, and on streams with
// more than two channels or a changing format. Never hangs: every read must make progress.
PcmBuffer DecodeOggVorbis(const uint8_t* data, size_t size);

}  // namespace codec
