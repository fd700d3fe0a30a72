#include "ui/Text.h"

#include "scene/SceneObject.h"
#include "ui/Viewport.h"

namespace ui {

Text::Text() {
    _color = gfx::Color{0xE8 / 255.0f, 0xEA / 255.0f, 0xF0 / 255.0f, 1};
}

void Text::SetText(std::string text) {
    if (text == _text)
        return;
    _text = std::move(text);
    Invalidate();
}

void Text::SetFontSize(float size) {
    _fontSize = size;
    Invalidate();
}

void Text::SetBold(bool bold) {
    _bold = bold;
    Invalidate();
}

void Text::SetAlignment(HAlign h, VAlign v) {
    _hAlign = h;
    _vAlign = v;
    Invalidate();
}

void Text::SetWrap(bool wrap) {
    _wrap = wrap;
    Invalidate();
}

void Text::SetRichText(bool on) {
    _richText = on;
    Invalidate();
}

void Text::SetColor(const gfx::Color& color) {
    if (color == _color)
        return;
    Graphic::SetColor(color);
    Invalidate();  // runs without a colour tag take the base colour
}

const RichDocument& Text::Document() const {
    if (!_docValid) {
        _doc = RichText::Parse(_text, _color, _bold, _richText);
        _docValid = true;
        _layoutValid = false;
    }
    return _doc;
}

const TextLayoutResult& Text::Layout() const {
    const RichDocument& doc = Document();
    const scene::Vector2 size = Object() ? Object()->Rect().Size() : scene::Vector2{};
    if (!_layoutValid || size.x != _layoutW || size.y != _layoutH ||
        _layoutGeneration != TextMeasurer::Generation()) {
        _layout = TextLayout::Layout(doc, size.x, size.y, _fontSize, _hAlign, _vAlign, _wrap,
                                     TextMeasurer::Current());
        _layoutW = size.x;
        _layoutH = size.y;
        _layoutGeneration = TextMeasurer::Generation();
        _layoutValid = true;
    }
    return _layout;
}

std::optional<std::string> Text::FindLinkAt(scene::Vector2 canvasPoint) const {
    if (!Object())
        return std::nullopt;
    // Into the rect's own space (handles scale and rotation), then top-left based.
    const scene::Vector2 local = Object()->Rect().CanvasToLocal().Apply(canvasPoint);
    const scene::Rect r = Object()->Rect().LocalRect();
    const float x = local.x - r.x;
    const float y = (r.y + r.height) - local.y;
    const int link = TextLayout::LinkAt(Layout(), x, y);
    if (link < 0)
        return std::nullopt;
    return Document().links[static_cast<size_t>(link)].id;
}

void Text::Draw(gfx::Canvas& canvas, const gfx::RectF& pixelRect) {
    if (_text.empty() || pixelRect.Empty())
        return;
    const TextLayoutResult& layout = Layout();
    const scene::Vector2 size = Object()->Rect().Size();
    const float sx = size.x > 0 ? pixelRect.w / size.x : Viewport::Scale();
    const float sy = size.y > 0 ? pixelRect.h / size.y : Viewport::Scale();
    const float tint = _pressTint;
    for (const TextSegment& s : layout.segments) {
        gfx::Color c = s.color;
        c.r *= tint;
        c.g *= tint;
        c.b *= tint;
        if (c.a <= 0)
            continue;
        canvas.DrawText(s.text, pixelRect.x + s.x * sx, pixelRect.y + s.y * sy, _fontSize * sy,
                        s.bold, c);
    }
}

}  // namespace ui
