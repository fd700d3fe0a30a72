#include "ui/Text.h"

#include <algorithm>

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

void Text::SetMinFontSize(float size) {
    _minFontSize = size;
    _layoutValid = false;
}

float Text::EffectiveFontSize() const {
    Layout();
    return _effectiveSize;
}

namespace {

// Whether every word of the text fits the width at this size (so wrapping never has to
// split one).
bool WordsFit(const RichDocument& doc, float width, float size, bool bold, TextMeasurer& m) {
    const std::string text = doc.PlainText();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(" \n\t", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start &&
            m.Measure(std::string_view(text).substr(start, end - start), size, bold).w > width)
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

const TextLayoutResult& Text::Layout() const {
    const RichDocument& doc = Document();
    const scene::Vector2 size = Object() ? Object()->Rect().Size() : scene::Vector2{};
    if (!_layoutValid || size.x != _layoutW || size.y != _layoutH ||
        _layoutGeneration != TextMeasurer::Generation()) {
        TextMeasurer& m = TextMeasurer::Current();
        _effectiveSize = _fontSize;
        _layout = TextLayout::Layout(doc, size.x, size.y, _fontSize, _hAlign, _vAlign, _wrap, m);
        if (_minFontSize > 0 && _minFontSize < _fontSize && size.x > 0) {
            while (_effectiveSize > _minFontSize &&
                   (!WordsFit(doc, size.x, _effectiveSize, _bold, m) ||
                    (size.y > 0 && _layout.height > size.y))) {
                _effectiveSize = std::max(_minFontSize, _effectiveSize - 1.0f);
                _layout = TextLayout::Layout(doc, size.x, size.y, _effectiveSize, _hAlign, _vAlign,
                                             _wrap, m);
            }
        }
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
        canvas.DrawText(s.text, pixelRect.x + s.x * sx, pixelRect.y + s.y * sy, _effectiveSize * sy,
                        s.bold, c);
    }
}

}  // namespace ui
