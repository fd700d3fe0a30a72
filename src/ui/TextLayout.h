#pragma once
// Lays out styled runs inside a box: hard line breaks, greedy word wrapping (words longer
// than the box are split), horizontal and vertical alignment. Positions are local to the
// box, in reference units, x right and y down from its top-left corner.

#include <string>
#include <string_view>
#include <vector>

#include "ui/RichText.h"
#include "ui/TextMeasurer.h"

namespace ui {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextSegment {
    std::string text;
    float x = 0, y = 0, w = 0, h = 0;
    gfx::Color color;
    bool bold = false;
    int link = -1;
    int line = 0;
};

struct TextLayoutResult {
    std::vector<TextSegment> segments;
    int lineCount = 0;
    float lineHeight = 0;
    float width = 0;   // widest line
    float height = 0;  // all lines
};

class TextLayout {
  public:
    static TextLayoutResult Layout(const RichDocument& doc, float boxWidth, float boxHeight,
                                   float fontSize, HAlign hAlign, VAlign vAlign, bool wrap,
                                   TextMeasurer& measurer);
    // Index of the link whose laid-out text covers the local point, or -1.
    static int LinkAt(const TextLayoutResult& layout, float x, float y);
    // "left"|"center"|"right" and "top"|"middle"|"bottom", e.g. "middle-center" (either order).
    static bool ParseAlignment(std::string_view text, HAlign* h, VAlign* v);
};

}  // namespace ui
