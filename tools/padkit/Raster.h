#pragma once
// padkit draws its covers and adverts on the kits library's raster (shared with the app's
// import, which draws the covers of imported kits).

#include "kits/Raster.h"

namespace padkit {
using kits::Raster;
using kits::Rgb;
}  // namespace padkit
