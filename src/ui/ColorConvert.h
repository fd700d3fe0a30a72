#pragma once
// Conversions between the scene files' colour and the drawing colour.

#include "gfx/Color.h"
#include "scene/Color.h"

namespace ui {

inline gfx::Color ToGfx(const scene::Color& c) {
    return gfx::Color{c.r, c.g, c.b, c.a};
}
inline scene::Color ToScene(const gfx::Color& c) {
    return scene::Color{c.r, c.g, c.b, c.a};
}

}  // namespace ui
