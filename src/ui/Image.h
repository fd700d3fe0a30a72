#pragma once
// Image: fills its rect with a colour, or draws a picture tinted by that colour, with
// optionally rounded (antialiased) corners. Registered as "Image".

#include <memory>

#include "gfx/Image.h"
#include "scene/AssetRef.h"
#include "ui/Graphic.h"

namespace ui {

class Image : public Graphic {
  public:
    // The picture shown (null: a plain colour fill).
    const std::shared_ptr<const gfx::Image>& Sprite() const;
    void SetSprite(std::shared_ptr<const gfx::Image> sprite);
    // An authored asset reference, resolved to a picture when first drawn.
    void SetSpriteRef(scene::AssetRef ref);
    const scene::AssetRef& SpriteRef() const { return _spriteRef; }

    float CornerRadius() const { return _cornerRadius; }
    void SetCornerRadius(float r) { _cornerRadius = r; }

    void Draw(gfx::Canvas& canvas, const gfx::RectF& pixelRect) override;

  private:
    mutable std::shared_ptr<const gfx::Image> _sprite;
    mutable bool _refResolved = true;
    scene::AssetRef _spriteRef;
    float _cornerRadius = 0;
};

}  // namespace ui
