#include "ui/RichText.h"

#include <cctype>

#include "core/HexColor.h"

namespace ui {

namespace {

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool IStartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && IEquals(s.substr(0, prefix.size()), prefix);
}

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

struct Builder {
    RichDocument doc;
    std::vector<gfx::Color> colors;
    int boldDepth = 0;
    bool baseBold = false;
    int link = -1;

    void Append(std::string_view s) {
        if (s.empty())
            return;
        const gfx::Color c = colors.back();
        const bool bold = baseBold || boldDepth > 0;
        if (!doc.runs.empty()) {
            RichRun& last = doc.runs.back();
            if (last.bold == bold && last.link == link && last.color.r == c.r &&
                last.color.g == c.g && last.color.b == c.b && last.color.a == c.a) {
                last.text.append(s);
                return;
            }
        }
        doc.runs.push_back(RichRun{std::string(s), c, bold, link});
    }

    // Tagged colours follow the element's own opacity, so fading a text fades all of it.
    gfx::Color Faded(gfx::Color c) const {
        c.a *= colors.front().a;
        return c;
    }

    // Applies the tag body (between < and >) after flushing the literal text before it
    // in the style in force up to the tag; false (nothing changed) when it is not a tag.
    bool Tag(std::string_view body, std::string_view before) {
        gfx::Color c;
        if (!body.empty() && body[0] == '#') {
            if (!RichText::ParseHexColor(body, &c))
                return false;
            Append(before);
            colors.push_back(Faded(c));
        } else if (IStartsWith(body, "color=")) {
            if (!RichText::ParseHexColor(Unquote(body.substr(6)), &c))
                return false;
            Append(before);
            colors.push_back(Faded(c));
        } else if (IEquals(body, "/color")) {
            Append(before);
            if (colors.size() > 1)
                colors.pop_back();
        } else if (IEquals(body, "b")) {
            Append(before);
            ++boldDepth;
        } else if (IEquals(body, "/b")) {
            Append(before);
            if (boldDepth > 0)
                --boldDepth;
        } else if (IStartsWith(body, "link=")) {
            Append(before);
            doc.links.push_back(RichLink{std::string(Unquote(body.substr(5)))});
            link = static_cast<int>(doc.links.size()) - 1;
        } else if (IEquals(body, "/link")) {
            Append(before);
            link = -1;
        } else {
            return false;
        }
        return true;
    }
};

}  // namespace

std::string RichDocument::PlainText() const {
    std::string out;
    for (const RichRun& r : runs)
        out += r.text;
    return out;
}

bool RichText::ParseHexColor(std::string_view hex, gfx::Color* out) {
    const auto c = core::ParseHexColor(hex);
    if (!c)
        return false;
    *out = gfx::Color{(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
    return true;
}

RichDocument RichText::Parse(std::string_view text, gfx::Color baseColor, bool baseBold,
                             bool richText) {
    Builder b;
    b.colors.push_back(baseColor);
    b.baseBold = baseBold;
    if (!richText) {
        b.Append(text);
        return std::move(b.doc);
    }
    size_t literalStart = 0;
    size_t i = 0;
    // The first '>' after the current '<', kept while the scan is before it: a run of '<'
    // before one '>' looks it up once, so the whole pass stays linear.
    size_t close = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        if (close <= i)
            close = text.find('>', i + 1);
        if (close == std::string_view::npos)
            break;
        // A '<' inside the candidate tag means the first '<' was literal.
        const size_t nextOpen = text.find('<', i + 1);
        if (nextOpen != std::string_view::npos && nextOpen < close) {
            i = nextOpen;
            continue;
        }
        const std::string_view body = text.substr(i + 1, close - i - 1);
        if (b.Tag(body, text.substr(literalStart, i - literalStart)))
            literalStart = close + 1;
        i = close + 1;
    }
    b.Append(text.substr(literalStart));
    return std::move(b.doc);
}

}  // namespace ui
