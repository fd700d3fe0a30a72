#pragma once
// Text: a label with size, colour, bold, alignment and wrapping, and rich-text markup
// (<color=#RRGGBB>/<#RRGGBB>..</color>, <b>..</b>, <link="address">label</link>).
// Layout runs in reference units, so link hit-testing does not depend on the window size.
// Registered as "Text".

#include <optional>
#include <string>
#include <string_view>

#include "ui/Graphic.h"
#include "ui/RichText.h"
#include "ui/TextLayout.h"

namespace ui {

class Text : public Graphic {
  public:
    Text();

    const std::string& GetText() const { return _text; }
    void SetText(std::string text);
    float FontSize() const { return _fontSize; }
    void SetFontSize(float size);
    bool Bold() const { return _bold; }
    void SetBold(bool bold);
    // Condensed: drawn (and measured) in the family's condensed cut, for labels that must
    // fit a narrow box at a large size; where the cut is not installed the text looks and
    // lays out as it does without it.
    bool Condensed() const { return _condensed; }
    void SetCondensed(bool condensed);
    HAlign GetHAlign() const { return _hAlign; }
    VAlign GetVAlign() const { return _vAlign; }
    void SetAlignment(HAlign h, VAlign v);
    bool Wrap() const { return _wrap; }
    void SetWrap(bool wrap);
    // Best fit: when above 0, the text shrinks (down to this size) until no word has to be
    // split and the lines fit the rect's height.
    float MinFontSize() const { return _minFontSize; }
    void SetMinFontSize(float size);
    // Ellipsis: a text that does not wrap and is still wider than its rect (after best fit)
    // is cut at a code point and ends with "\u2026", so it never runs past its rect.
    bool Ellipsis() const { return _ellipsis; }
    void SetEllipsis(bool on);
    // The size the text is laid out and drawn at (FontSize, or smaller with best fit).
    float EffectiveFontSize() const;
    // Whether the laid-out text is cut short with an ellipsis.
    bool IsTruncated() const;
    bool RichTextEnabled() const { return _richText; }
    void SetRichText(bool on);
    void SetColor(const gfx::Color& color) override;

    // The address of the link under a canvas point, if any.
    std::optional<std::string> FindLinkAt(scene::Vector2 canvasPoint) const;
    // The parsed runs and the laid-out lines for the current rect.
    const RichDocument& Document() const;
    const TextLayoutResult& Layout() const;
    // The text without markup.
    std::string PlainText() const { return Document().PlainText(); }

    void Draw(gfx::Canvas& canvas, const gfx::RectF& pixelRect) override;

  private:
    void Invalidate() { _docValid = false; }

    std::string _text;
    float _fontSize = 40;
    float _minFontSize = 0;
    mutable float _effectiveSize = 40;
    bool _bold = false;
    bool _condensed = false;
    HAlign _hAlign = HAlign::Left;
    VAlign _vAlign = VAlign::Top;
    bool _wrap = true;
    bool _richText = true;
    bool _ellipsis = false;
    mutable bool _truncated = false;

    mutable bool _docValid = false;
    mutable RichDocument _doc;
    mutable TextLayoutResult _layout;
    mutable float _layoutW = -1, _layoutH = -1;
    mutable unsigned _layoutGeneration = 0;
    mutable bool _layoutValid = false;
};

}  // namespace ui
