/*
 * Keeps one process-wide measurer pointer, with a built-in approximation standing in when it is
 * null, and a counter that lets holders of cached layouts detect a change.
 */
#include "ui/TextMeasurer.h"

namespace ui {

namespace {
ApproxTextMeasurer gApprox;
TextMeasurer* gCurrent = nullptr;
unsigned gGeneration = 1;
}  // namespace

TextMeasurer& TextMeasurer::Current() {
    return gCurrent ? *gCurrent : gApprox;
}

void TextMeasurer::SetCurrent(TextMeasurer* measurer) {
    // Installing the same pointer again leaves the generation unchanged.
    if (measurer != gCurrent) {
        gCurrent = measurer;
        ++gGeneration;
    }
}

unsigned TextMeasurer::Generation() {
    return gGeneration;
}

gfx::SizeF ApproxTextMeasurer::Measure(std::string_view utf8, float size, gfx::FontFace face) {
    int codePoints = 0;
    for (unsigned char c : utf8) {
        // Skips UTF-8 continuation bytes, so a two-byte letter counts once.
        if ((c & 0xC0) != 0x80)
            ++codePoints;
    }
    const float advance = (face.bold ? 0.55f : 0.5f) * size;
    return gfx::SizeF{advance * static_cast<float>(codePoints), 1.2f * size};
}

}  // namespace ui
