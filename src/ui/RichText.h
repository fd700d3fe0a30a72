#pragma once
// Parses the rich-text markup of text elements into styled runs: colour tags
// (<color=#RRGGBB>, <#RRGGBB>, optional alpha, closed by </color>), bold (<b>..</b>) and
// links (<link="address">label</link>). Anything that is not a known tag stays literal.

#include <string>
#include <string_view>
#include <vector>

#include "gfx/Color.h"

namespace ui {

struct RichRun {
    std::string text;
    gfx::Color color;
    bool bold = false;
    int link = -1;  // index into RichDocument::links, -1 outside links
};

struct RichLink {
    std::string id;  // the address between <link=" and ">
};

struct RichDocument {
    std::vector<RichRun> runs;
    std::vector<RichLink> links;
    // The text without markup, as it is drawn.
    std::string PlainText() const;
};

class RichText {
  public:
    // With richText false the whole text is one literal run.
    static RichDocument Parse(std::string_view text, gfx::Color baseColor, bool baseBold,
                              bool richText = true);
    // "#RRGGBB" or "#RRGGBBAA" (case-insensitive); false when malformed.
    static bool ParseHexColor(std::string_view hex, gfx::Color* out);
};

}  // namespace ui
