/*
 * Runs colour tweens, the default hit test and the pressed tint for drawable components. A tween
 * is registered under the graphic's own address, which both teardown paths use to cancel it, and
 * its steps go through the virtual SetColor.
 */
#include "ui/Graphic.h"

#include "scene/RectTransform.h"
#include "scene/SceneObject.h"
#include "ui/Tweener.h"

namespace ui {

Graphic::~Graphic() {
    Tweener::Instance().Cancel(this);
}

void Graphic::OnDestroy() {
    Tweener::Instance().Cancel(this);
}

void Graphic::TweenColor(const gfx::Color& to, float seconds) {
    scene::Ref<Graphic> self(this);
    Tweener::Instance().TweenColor(
        this, to, seconds, [this] { return _color; },
        [self](const gfx::Color& c) {
            if (Graphic* g = self.Get())
                g->SetColor(c);
        });
}

bool Graphic::Raycast(scene::Vector2 canvasPoint) const {
    return Object() && Object()->Rect().ContainsCanvasPoint(canvasPoint);
}

gfx::Color Graphic::PressedColor(const gfx::Color& c) {
    const float luma = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    // Black becomes 0.22 grey and white 0.78; alpha is kept.
    if (luma < 0.5f)
        return gfx::Color{c.r + (1 - c.r) * kPressShift, c.g + (1 - c.g) * kPressShift,
                          c.b + (1 - c.b) * kPressShift, c.a};
    const float k = 1 - kPressShift;
    return gfx::Color{c.r * k, c.g * k, c.b * k, c.a};
}

}  // namespace ui
