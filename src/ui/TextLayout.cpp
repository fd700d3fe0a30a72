/*
 * Turns styled runs into positioned segments in three passes over local data. The first cuts each
 * run into measured tokens (words, stretches of spaces, hard breaks), the second places the tokens
 * on lines with a running x, and the third aligns each line and joins neighbouring pieces of a run
 * into segments. Alignment has to wait until trailing spaces are trimmed and the line count is
 * known. Hit-testing reads the finished segments, so it needs no measuring of its own.
 */
#include "ui/TextLayout.h"

#include <algorithm>

namespace ui {

namespace {

// A piece of a single run, so one measured face covers all of it. A newline token has no text and
// zero width.
struct Token {
    int run;
    std::string text;
    float width;
    bool space;
    bool newline;
};

// Byte length of a UTF-8 sequence, read from the high bits of its first byte: 0xC3 shifted right
// by 5 is 6, so 2 bytes. A stray continuation or invalid byte counts as 1, which keeps the
// splitting loop moving forward.
size_t Utf8Len(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xE)
        return 3;
    if ((lead >> 3) == 0x1E)
        return 4;
    return 1;
}

// A token, or a part of a split word, with x measured from the start of its line before alignment.
struct Placed {
    int run;
    std::string text;
    float x;
    float width;
    bool space;
};

}  // namespace

TextLayoutResult TextLayout::Layout(const RichDocument& doc, float boxWidth, float boxHeight,
                                    float fontSize, HAlign hAlign, VAlign vAlign, bool wrap,
                                    TextMeasurer& measurer) {
    TextLayoutResult result;
    // One height serves every line, whatever its text, so even an empty line takes up space.
    result.lineHeight = measurer.Measure("Ag", fontSize, false).h;

    std::vector<Token> tokens;
    for (int r = 0; r < static_cast<int>(doc.runs.size()); ++r) {
        const RichRun& run = doc.runs[r];
        const std::string& s = run.text;
        size_t i = 0;
        while (i < s.size()) {
            if (s[i] == '\n') {
                tokens.push_back(Token{r, {}, 0, false, true});
                ++i;
                continue;
            }
            // Carriage returns are dropped, so "\r\n" gives one break.
            if (s[i] == '\r') {
                ++i;
                continue;
            }
            const bool space = s[i] == ' ' || s[i] == '\t';
            size_t j = i;
            while (j < s.size() && s[j] != '\n' && s[j] != '\r' &&
                   ((s[j] == ' ' || s[j] == '\t') == space))
                ++j;
            std::string text = s.substr(i, j - i);
            // Tabs become single spaces before measuring, so the measured text is also the text
            // that is drawn.
            if (space)
                std::replace(text.begin(), text.end(), '\t', ' ');
            const float w = measurer.Measure(text, fontSize, run.bold).w;
            tokens.push_back(Token{r, std::move(text), w, space, false});
            i = j;
        }
    }

    // Starts with one line, so an empty document still reports a line count of 1 and the height of
    // one line.
    std::vector<std::vector<Placed>> lines(1);
    float x = 0;
    bool wrappedLine = false;  // the current line began by wrapping, not by a hard break
    auto newLine = [&](bool wrapped) {
        lines.emplace_back();
        x = 0;
        wrappedLine = wrapped;
    };
    for (Token& t : tokens) {
        if (t.newline) {
            newLine(false);
            continue;
        }
        const bool bold = doc.runs[t.run].bold;
        // Only words wrap; spaces may run past the edge and are trimmed later if they end the
        // line. The x > 0 test stops a wide word at the line start from leaving an empty line
        // before it. In a box of 100, a word of 60, a space of 5 and a word of 40 reach 105, so
        // the second word moves down.
        if (wrap && !t.space && x > 0 && x + t.width > boxWidth)
            newLine(true);
        // Spaces that start a wrapped line take no room; after a hard break they stay.
        if (t.space && wrappedLine && lines.back().empty())
            continue;
        // The wrap test above has already moved such a word to a fresh line, so splitting starts
        // at x = 0. At 10 units per code point, a word of 25 in a box of 100 becomes pieces of 10,
        // 10 and 5, and the next token continues at x = 50.
        if (wrap && !t.space && t.width > boxWidth) {
            // A word wider than the box is split at code points.
            size_t i = 0;
            while (i < t.text.size()) {
                size_t end = i;
                float w = 0;
                while (end < t.text.size()) {
                    size_t next = end + Utf8Len(static_cast<unsigned char>(t.text[end]));
                    // The whole piece is measured again for each added code point, rather than
                    // summing single widths, so the width is that of the string as drawn.
                    float nw =
                        measurer
                            .Measure(std::string_view(t.text).substr(i, next - i), fontSize, bold)
                            .w;
                    // The end > i test accepts the first code point even when it is wider than the
                    // box; without it the piece would stay empty and the outer loop would never
                    // finish.
                    if (nw > boxWidth - x && end > i)
                        break;
                    // A sequence cut short at the end of the text claims more bytes than remain,
                    // so the end is held to the text size.
                    end = std::min(next, t.text.size());
                    w = nw;
                }
                lines.back().push_back(Placed{t.run, t.text.substr(i, end - i), x, w, false});
                x += w;
                i = end;
                if (i < t.text.size())
                    newLine(true);
            }
            continue;
        }
        lines.back().push_back(Placed{t.run, t.text, x, t.width, t.space});
        x += t.width;
    }

    // Trailing spaces take no room (they would skew centred and right-aligned lines).
    for (auto& line : lines) {
        while (!line.empty() && line.back().space)
            line.pop_back();
    }

    result.lineCount = static_cast<int>(lines.size());
    result.height = result.lineHeight * static_cast<float>(lines.size());
    // Text taller than the box gives a negative top for Middle and Bottom. With a box height of
    // 100 and two lines of 30, Middle starts at 20 and puts the second line at 50.
    float top = 0;
    if (vAlign == VAlign::Middle)
        top = (boxHeight - result.height) * 0.5f;
    else if (vAlign == VAlign::Bottom)
        top = boxHeight - result.height;

    for (size_t l = 0; l < lines.size(); ++l) {
        const auto& line = lines[l];
        // The right edge of the last piece left after trimming; an empty line counts as 0 wide and
        // yields no segment.
        const float lineWidth = line.empty() ? 0 : line.back().x + line.back().width;
        result.width = std::max(result.width, lineWidth);
        float left = 0;
        if (hAlign == HAlign::Center)
            left = (boxWidth - lineWidth) * 0.5f;
        else if (hAlign == HAlign::Right)
            left = boxWidth - lineWidth;
        const float y = top + result.lineHeight * static_cast<float>(l);
        // Reset for each line, so a run that continues on the next line starts a new segment
        // there.
        int lastRun = -1;
        for (const Placed& p : line) {
            const RichRun& run = doc.runs[p.run];
            // Consecutive pieces of one run on one line draw as one segment.
            if (p.run == lastRun && !result.segments.empty()) {
                TextSegment& last = result.segments.back();
                last.text += p.text;
                // Width is taken from the segment's left edge to the new piece's right edge, so it
                // covers everything joined so far.
                last.w = left + p.x + p.width - last.x;
                continue;
            }
            lastRun = p.run;
            result.segments.push_back(TextSegment{p.text, left + p.x, y, p.width, result.lineHeight,
                                                  run.color, run.bold, run.link,
                                                  static_cast<int>(l)});
        }
    }
    return result;
}

int TextLayout::LinkAt(const TextLayoutResult& layout, float x, float y) {
    for (const TextSegment& s : layout.segments) {
        // Right and bottom edges are excluded, so a point on the border between two touching
        // segments belongs to just one of them. Where segments overlap, the first in the list
        // wins.
        if (s.link >= 0 && x >= s.x && x < s.x + s.w && y >= s.y && y < s.y + s.h)
            return s.link;
    }
    return -1;
}

// The outputs are written only on success. An axis that isn't named falls back to left or top, so
// "middle" alone means middle-left.
bool TextLayout::ParseAlignment(std::string_view text, HAlign* h, VAlign* v) {
    HAlign hh = HAlign::Left;
    VAlign vv = VAlign::Top;
    bool gotH = false, gotV = false;
    size_t start = 0;
    // The <= lets an empty part be seen at the end: "top-" leaves start at 4, equal to the size,
    // and the empty part is rejected. Empty input fails the same way.
    while (start <= text.size()) {
        size_t dash = text.find('-', start);
        std::string_view part = text.substr(
            start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
        // The got flags reject a second word for the same axis, such as "left-right".
        if (part == "left" && !gotH) {
            hh = HAlign::Left, gotH = true;
        } else if (part == "center" && !gotH) {
            hh = HAlign::Center, gotH = true;
        } else if (part == "right" && !gotH) {
            hh = HAlign::Right, gotH = true;
        } else if (part == "top" && !gotV) {
            vv = VAlign::Top, gotV = true;
        } else if (part == "middle" && !gotV) {
            vv = VAlign::Middle, gotV = true;
        } else if (part == "bottom" && !gotV) {
            vv = VAlign::Bottom, gotV = true;
        } else {
            return false;
        }
        if (dash == std::string_view::npos)
            break;
        start = dash + 1;
    }
    if (!gotH && !gotV)
        return false;
    *h = hh;
    *v = vv;
    return true;
}

}  // namespace ui
