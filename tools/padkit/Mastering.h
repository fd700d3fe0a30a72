#pragma once
// padkit masters with the kits library's loudness tools (shared with the app's import).

#include "kits/Loudness.h"

namespace padkit {
using kits::Loudness;
using kits::Master;
using kits::MeasureLoudness;
}  // namespace padkit
