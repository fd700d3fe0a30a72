#pragma once
// Graphic: a component that draws something inside its object's rect and can be hit by
// the pointer (when raycastTarget is set). Images, texts and input fields are graphics;
// the renderer draws them in hierarchy order and the event system hit-tests them in
// reverse order.

#include "gfx/Canvas.h"
#include "gfx/Color.h"
#include "scene/Component.h"
#include "scene/Vector2.h"

namespace ui {

class Graphic : public scene::Component {
  public:
    ~Graphic() override;

    const gfx::Color& GetColor() const { return _color; }
    virtual void SetColor(const gfx::Color& color) { _color = color; }
    bool RaycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool on) { _raycastTarget = on; }

    // Animates the colour to `to` over `seconds` with the default ease (from the colour
    // it has now, replacing a running animation of this graphic).
    void TweenColor(const gfx::Color& to, float seconds);

    // Draws into the canvas (pixels); `pixelRect` is the object's rect on the window.
    virtual void Draw(gfx::Canvas& canvas, const gfx::RectF& pixelRect) = 0;
    // Whether a canvas point hits this graphic (default: inside the object's rect).
    virtual bool Raycast(scene::Vector2 canvasPoint) const;

    // A held button shows its graphics pressed: dark colours lighten and light ones darken
    // by kPressShift of the way to white or black, so the press reads on the dark raised
    // controls as on bright ones and on white-tinted pictures.
    static constexpr float kPressShift = 0.22f;
    void SetPressed(bool pressed) { _pressed = pressed; }
    bool Pressed() const { return _pressed; }
    gfx::Color DrawColor() const { return _pressed ? PressedColor(_color) : _color; }
    static gfx::Color PressedColor(const gfx::Color& color);

  protected:
    void OnDestroy() override;

    gfx::Color _color{1, 1, 1, 1};
    bool _raycastTarget = true;
    bool _pressed = false;
};

}  // namespace ui
