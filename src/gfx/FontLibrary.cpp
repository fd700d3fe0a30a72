/*
 * Finds font files through fontconfig and opens them through SDL_ttf, caching both results. Get
 * looks for an open font by size and face, and on a miss asks FontPath for the file, which calls
 * MatchFont once the path slot is found empty. A condensed face that cannot be matched takes over
 * the path of the plain face. The caches have no lock, and the library owns the fonts it hands
 * out.
 */
#include "gfx/FontLibrary.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Log.h"

namespace gfx {

namespace {

constexpr const char* kFamily = "DejaVu Sans";

// Asks fontconfig for the best match of the family and style; empty when none. Every
// family name of the match goes to *matchedFamilies (a condensed file also carries the
// plain family's name).
std::string MatchFont(const std::string& family, bool bold,
                      std::vector<std::string>* matchedFamilies) {
    if (!FcInit())
        return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    // Both substitutions must come before FcFontMatch: they apply the user's configuration and
    // fill in the properties the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string path;
    if (match) {
        FcChar8* file = nullptr;
        // The strings belong to the match pattern, so the path and names are copied before it is
        // destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        FcChar8* name = nullptr;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch && name;
             ++i)
            matchedFamilies->emplace_back(reinterpret_cast<const char*>(name));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

// Fontconfig answers with its nearest font even when the family is missing, so callers use this to
// tell a real match from a substitute.
bool Has(const std::vector<std::string>& families, const std::string& family) {
    return std::find(families.begin(), families.end(), family) != families.end();
}

}  // namespace

FontLibrary& FontLibrary::Instance() {
    static FontLibrary library;
    return library;
}

const std::string& FontLibrary::FontPath(FontFace face) {
    // The reference is to the cache slot itself, so assigning to path fills the cache. An empty
    // slot means not looked up yet; after a failed lookup it stays empty and the next call tries
    // again.
    std::string& path = _paths[Slot(face)];
    if (!path.empty())
        return path;
    if (face.condensed) {
        std::vector<std::string> families;
        std::string file = MatchFont(_condensedFamily, face.bold, &families);
        if (!file.empty() && Has(families, _condensedFamily)) {
            // The recursive call in the other branch works on slot 0 or 1 while path refers to
            // slot 2 or 3, so the two never overlap.
            path = std::move(file);
        } else {
            // fontconfig offers its nearest face instead; the plain face keeps the layout
            // the labels had before the condensed cut.
            path = FontPath(FontFace(face.bold));
            core::Log::Infof("font \"{}\" not installed (fonts-dejavu-extra); using {}",
                             _condensedFamily, path);
        }
        return path;
    }
    std::vector<std::string> families;
    path = MatchFont(kFamily, face.bold, &families);
    if (path.empty())
        throw FontError(std::string("no font found for \"") + kFamily + (face.bold ? ":bold" : "") +
                        "\" (install fonts-dejavu-core)");
    if (!Has(families, kFamily))
        core::Log::Warningf("font \"{}\" not installed; using {} ({})", kFamily,
                            families.empty() ? std::string("another font") : families.front(),
                            path);
    return path;
}

// The fallback stores the plain path in the condensed slot, so equal paths mean the cut is
// missing. Only the bold pair is compared.
bool FontLibrary::HasCondensed() {
    return FontPath(FontFace(true, true)) != FontPath(FontFace(true));
}

void FontLibrary::SetCondensedFamily(std::string family) {
    _condensedFamily = std::move(family);
    // Emptying the slots makes the next FontPath call search under the new family; the plain slots
    // keep their paths.
    _paths[Slot(FontFace(false, true))].clear();
    _paths[Slot(FontFace(true, true))].clear();
    for (auto it = _fonts.begin(); it != _fonts.end();) {
        // Element 2 of the key is the condensed flag. Closing these fonts invalidates any pointer
        // to them that Get returned earlier.
        if (std::get<2>(it->first)) {
            TTF_CloseFont(it->second);
            it = _fonts.erase(it);
        } else {
            ++it;
        }
    }
}

TTF_Font* FontLibrary::Get(int pixelSize, FontFace face) {
    // Clamping before the key is built lets out-of-range sizes share an entry: 0 and 1 both open
    // size 1.
    pixelSize = std::clamp(pixelSize, 1, 512);
    auto key = std::make_tuple(pixelSize, face.bold, face.condensed);
    auto it = _fonts.find(key);
    if (it != _fonts.end())
        return it->second;
    const std::string& path = FontPath(face);
    TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
    if (!font)
        throw FontError("cannot open font " + path + ": " + TTF_GetError());
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    TTF_SetFontKerning(font, 1);
    _fonts.emplace(key, font);
    return font;
}

// Pointers from Get are invalid afterwards. The paths stay cached, so a later Get opens its font
// again without a new search.
void FontLibrary::CloseAll() {
    for (auto& [key, font] : _fonts)
        TTF_CloseFont(font);
    _fonts.clear();
}

}  // namespace gfx
