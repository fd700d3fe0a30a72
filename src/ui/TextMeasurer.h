#pragma once
// Measures text for layout in reference-canvas units. The renderer installs one backed by
// its gfx canvas fonts; without one, a fixed-advance approximation keeps layout and link
// hit-testing working (and deterministic) in headless code.

#include <string_view>

#include "gfx/Canvas.h"

namespace ui {

class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;
    // Size of one line of text at `size` units (font pixel size on the reference canvas).
    virtual gfx::SizeF Measure(std::string_view utf8, float size, gfx::FontFace face) = 0;

    // The measurer used by text layout; never null.
    static TextMeasurer& Current();
    // Installs a measurer (not owned); null restores the fixed-advance approximation.
    static void SetCurrent(TextMeasurer* measurer);
    // Bumped whenever the current measurer changes, so cached layouts can be dropped.
    static unsigned Generation();
};

// Fixed advance: 0.5 em per code point (0.55 em bold), line height 1.2 em. It knows one
// width per weight: a condensed face measures like the plain one, as it does where the
// condensed cut is not installed.
class ApproxTextMeasurer : public TextMeasurer {
  public:
    gfx::SizeF Measure(std::string_view utf8, float size, gfx::FontFace face) override;
};

// Measures through a gfx canvas (its fonts, at the reference size). Without a canvas it
// measures like ApproxTextMeasurer.
class CanvasTextMeasurer : public TextMeasurer {
  public:
    gfx::Canvas* GetCanvas() const { return _canvas; }
    void SetCanvas(gfx::Canvas* canvas) { _canvas = canvas; }
    gfx::SizeF Measure(std::string_view utf8, float size, gfx::FontFace face) override {
        if (_canvas)
            return _canvas->MeasureText(utf8, size, face);
        return _fallback.Measure(utf8, size, face);
    }

  private:
    gfx::Canvas* _canvas = nullptr;
    ApproxTextMeasurer _fallback;
};

}  // namespace ui
