#pragma once
// padkit encodes with the kits library's Ogg Vorbis encoder (shared with the app's import).

#include "kits/OggEncoder.h"

namespace padkit {
using kits::EncodeOggVorbis;
}  // namespace padkit
