/*
 * Draws a tinted picture or, without one, a plain fill. An asset reference is resolved by the
 * first Sprite() call and the result is kept until a setter replaces it.
 */
#include "ui/Image.h"

#include "core/Log.h"
#include "core/QuoteText.h"
#include "ui/Viewport.h"

namespace ui {

const std::shared_ptr<const gfx::Image>& Image::Sprite() const {
    if (!_refResolved) {
        // Set before loading, so a failing asset is logged once and then drawn as a fill, not
        // retried every draw.
        _refResolved = true;
        try {
            _sprite = _spriteRef.Get<gfx::Image>();
        } catch (const std::exception& e) {
            core::Log::Warning("image asset " + core::QuoteText(_spriteRef.Key()) + ": " +
                               e.what());
            _sprite.reset();
        }
    }
    return _sprite;
}

void Image::SetSprite(std::shared_ptr<const gfx::Image> sprite) {
    _sprite = std::move(sprite);
    _spriteRef = scene::AssetRef();
    // Keeps Sprite() from overwriting this picture by resolving the emptied reference.
    _refResolved = true;
}

void Image::SetSpriteRef(scene::AssetRef ref) {
    _spriteRef = std::move(ref);
    _sprite.reset();
    // An empty reference needs no lookup.
    _refResolved = _spriteRef.Empty();
}

void Image::Draw(gfx::Canvas& canvas, const gfx::RectF& pixelRect) {
    const gfx::Color c = DrawColor();
    if (c.a <= 0 || pixelRect.Empty())
        return;
    const float radius = _cornerRadius * Viewport::Scale();
    if (const auto& sprite = Sprite())
        canvas.DrawImage(*sprite, pixelRect, c, radius);
    else
        canvas.FillRoundedRect(pixelRect, radius, c);
}

}  // namespace ui
