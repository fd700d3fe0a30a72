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

void Text::SetCondensed(bool condensed) {
    _condensed = condensed;
    _layoutValid = false;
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

void Text::SetEllipsis(bool on) {
    _ellipsis = on;
    _layoutValid = false;
}

bool Text::IsTruncated() const {
    Layout();
    return _truncated;
}

float Text::EffectiveFontSize() const {
    Layout();
    return _effectiveSize;
}

namespace {

// Measures in the condensed cut of whatever weight a run asks for.
class CondensedMeasurer : public TextMeasurer {
  public:
    explicit CondensedMeasurer(TextMeasurer& base) : _base(base) {}
    gfx::SizeF Measure(std::string_view utf8, float size, gfx::FontFace face) override {
        return _base.Measure(utf8, size, gfx::FontFace(face.bold, true));
    }

  private:
    TextMeasurer& _base;
};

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

// Whether the text at this size overflows its box: a word that has to be split, lines
// taller than the box, or (not wrapping) a line wider than it.
bool Overflows(const RichDocument& doc, const TextLayoutResult& layout, scene::Vector2 box,
               float size, bool bold, bool wrap, TextMeasurer& m) {
    if (box.y > 0 && layout.height > box.y)
        return true;
    if (!wrap)
        return layout.width > box.x;
    return !WordsFit(doc, box.x, size, bold, m);
}

// Removes the last code point of the document's text (from its last non-empty run).
bool DropLastCodePoint(RichDocument& doc) {
    for (auto it = doc.runs.rbegin(); it != doc.runs.rend(); ++it) {
        std::string& s = it->text;
        if (s.empty())
            continue;
        size_t end = s.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
            --end;
        s.erase(end);
        return true;
    }
    return false;
}

// The document cut to fit one line of the given width, ending with an ellipsis.
RichDocument Ellipsize(const RichDocument& doc, float width, float size, TextMeasurer& m, HAlign h,
                       VAlign v, TextLayoutResult* layout) {
    RichDocument cut = doc;
    while (DropLastCodePoint(cut)) {
        // Trailing spaces before the ellipsis read as a gap: drop them too.
        RichDocument trial = cut;
        for (auto it = trial.runs.rbegin(); it != trial.runs.rend(); ++it) {
            while (!it->text.empty() && it->text.back() == ' ')
                it->text.pop_back();
            if (!it->text.empty()) {
                it->text += "\u2026";
                break;
            }
        }
        *layout = TextLayout::Layout(trial, width, 0, size, h, v, false, m);
        if (layout->width <= width)
            return trial;
    }
    RichDocument none = doc;
    for (RichRun& r : none.runs)
        r.text.clear();
    *layout = TextLayout::Layout(none, width, 0, size, h, v, false, m);
    return none;
}

}  // namespace

const TextLayoutResult& Text::Layout() const {
    const RichDocument& doc = Document();
    const scene::Vector2 size = Object() ? Object()->Rect().Size() : scene::Vector2{};
    if (!_layoutValid || size.x != _layoutW || size.y != _layoutH ||
        _layoutGeneration != TextMeasurer::Generation()) {
        CondensedMeasurer condensed(TextMeasurer::Current());
        TextMeasurer& m = _condensed ? condensed : TextMeasurer::Current();
        _effectiveSize = _fontSize;
        _layout = TextLayout::Layout(doc, size.x, size.y, _fontSize, _hAlign, _vAlign, _wrap, m);
        if (_minFontSize > 0 && _minFontSize < _fontSize && size.x > 0) {
            while (_effectiveSize > _minFontSize &&
                   Overflows(doc, _layout, size, _effectiveSize, _bold, _wrap, m)) {
                _effectiveSize = std::max(_minFontSize, _effectiveSize - 1.0f);
                _layout = TextLayout::Layout(doc, size.x, size.y, _effectiveSize, _hAlign, _vAlign,
                                             _wrap, m);
            }
        }
        _truncated = false;
        if (_ellipsis && !_wrap && size.x > 0 && _layout.width > size.x) {
            TextLayoutResult cut;
            // Laid out again in the whole box, for its vertical alignment.
            RichDocument shown = Ellipsize(doc, size.x, _effectiveSize, m, _hAlign, _vAlign, &cut);
            _layout = TextLayout::Layout(shown, size.x, size.y, _effectiveSize, _hAlign, _vAlign,
                                         false, m);
            _truncated = true;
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
    for (const TextSegment& s : layout.segments) {
        const gfx::Color c = _pressed ? PressedColor(s.color) : s.color;
        if (c.a <= 0)
            continue;
        canvas.DrawText(s.text, pixelRect.x + s.x * sx, pixelRect.y + s.y * sy, _effectiveSize * sy,
                        gfx::FontFace(s.bold, _condensed), c);
    }
}

}  // namespace ui
