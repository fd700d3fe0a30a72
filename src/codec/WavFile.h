#pragma once
// 16-bit PCM WAV files, whole: written from and read into a PcmBuffer (renders, captures,
// test fixtures).

#include <string>

#include "codec/DecodeError.h"
#include "codec/PcmBuffer.h"
#include "codec/WavError.h"

namespace codec {

// Writes (replaces) `path`. Throws WavError on an invalid buffer or an I/O error.
void WriteWavFile(const std::string& path, const PcmBuffer& pcm);

// Reads a 16-bit integer PCM WAV file (plain or extensible header, any chunk order,
// unknown chunks skipped). Throws DecodeError if the file cannot be read or is not one.
PcmBuffer ReadWavFile(const std::string& path);

// Converts one float sample (nominal -1..1) to 16 bits: scaled by 32767, rounded,
// saturated at the 16-bit limits; NaN becomes 0.
int16_t FloatToPcm16(float v);

}  // namespace codec
