// Rich text of authored and downloaded texts (colour, bold and link tags): Parse never
// fails, the plain text is never longer than the markup, and every run's link is valid.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "ui/RichText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::Text(data, size);
    const ui::RichDocument doc = ui::RichText::Parse(text, gfx::Color{}, false);
    if (doc.PlainText().size() > text.size())
        fuzz::Broken("plain text longer than the markup");
    for (const ui::RichRun& run : doc.runs)
        if (run.link < -1 || run.link >= static_cast<int>(doc.links.size()))
            fuzz::Broken("a run's link is out of range");
    gfx::Color color;
    ui::RichText::ParseHexColor(text, &color);
    return 0;
}
