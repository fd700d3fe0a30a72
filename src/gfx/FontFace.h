#pragma once
// Which face of the app's font family a text is drawn in: regular or bold, and optionally
// the condensed cut (for labels that must fit narrow boxes at a large size). Converts from
// the plain bold flag, so most callers just say whether they want bold.

namespace gfx {

struct FontFace {
    bool bold = false;
    bool condensed = false;

    constexpr FontFace(bool bold_ = false, bool condensed_ = false)  // NOLINT: from bool
        : bold(bold_), condensed(condensed_) {}
    constexpr bool operator==(const FontFace&) const = default;
};

}  // namespace gfx
