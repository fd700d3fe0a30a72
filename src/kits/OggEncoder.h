#pragma once
// Ogg Vorbis encoding with libvorbisenc (VBR quality mode). The stream serial number is
// given by the caller so that the same input always yields the same bytes, and the last
// page's granule position is the exact frame count, so decoders return exactly the
// frames that went in.

#include <cstdint>
#include <vector>

#include "kits/Stereo.h"

namespace kits {

// `loop`: the sound repeats, so its end is encoded with its start as continuation.
std::vector<uint8_t> EncodeOggVorbis(const Stereo& sound, int serial, float quality = 0.5f,
                                     bool loop = false);

}  // namespace kits
