#include "gfx/Canvas.h"

namespace gfx {

Canvas::~Canvas() = default;

}  // namespace gfx
