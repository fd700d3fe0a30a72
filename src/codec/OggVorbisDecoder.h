#pragma once
// Decodes a whole Ogg Vorbis file held in memory (mono or stereo, any rate) into 16-bit PCM.

#include <cstddef>
#include <cstdint>

#include "codec/DecodeError.h"
#include "codec/PcmBuffer.h"

namespace codec {

// Largest decoded result accepted, in samples (all channels): one hour of 48 kHz stereo.
// A file that claims or yields more is rejected rather than exhausting memory.
inline constexpr size_t kMaxDecodedSamples = size_t{48000} * 2 * 3600;

// Throws DecodeError on empty, truncated, non-Ogg or corrupt input, and on streams with
// more than two channels or a changing format. Never hangs: every read must make progress.
PcmBuffer DecodeOggVorbis(const uint8_t* data, size_t size);

}  // namespace codec
