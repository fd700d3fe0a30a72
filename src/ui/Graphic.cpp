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

gfx::Color Graphic::DrawColor() const {
    if (_pressTint == 1)
        return _color;
    return gfx::Color{_color.r * _pressTint, _color.g * _pressTint, _color.b * _pressTint,
                      _color.a};
}

}  // namespace ui
