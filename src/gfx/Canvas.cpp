/*
 * Gives the canvas interface its out-of-line destructor and a fallback FillClip built on
 * FillRoundedRect.
 */
#include "gfx/Canvas.h"

namespace gfx {

Canvas::~Canvas() = default;

void Canvas::FillClip(Color c) {
    FillRoundedRect(RectF{0, 0, static_cast<float>(Width()), static_cast<float>(Height())}, 0, c);
}

}  // namespace gfx
