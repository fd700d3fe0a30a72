#include "gfx/FontLibrary.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "core/Log.h"

namespace gfx {

namespace {

constexpr const char* kFamily = "DejaVu Sans";

// Asks fontconfig for the best match of the family and style; empty when none.
std::string MatchFont(bool bold, std::string* matchedFamily) {
    if (!FcInit())
        return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string path;
    if (match) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        FcChar8* family = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
            *matchedFamily = reinterpret_cast<const char*>(family);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

}  // namespace

FontLibrary& FontLibrary::Instance() {
    static FontLibrary library;
    return library;
}

const std::string& FontLibrary::FontPath(bool bold) {
    std::string& path = _paths[bold ? 1 : 0];
    if (path.empty()) {
        std::string family;
        path = MatchFont(bold, &family);
        if (path.empty())
            throw FontError(std::string("no font found for \"") + kFamily + (bold ? ":bold" : "") +
                            "\" (install fonts-dejavu-core)");
        if (family != kFamily)
            core::Log::Warningf("font \"{}\" not installed; using {} ({})", kFamily, family, path);
    }
    return path;
}

TTF_Font* FontLibrary::Get(int pixelSize, bool bold) {
    pixelSize = std::clamp(pixelSize, 1, 512);
    auto key = std::make_pair(pixelSize, bold);
    auto it = _fonts.find(key);
    if (it != _fonts.end())
        return it->second;
    const std::string& path = FontPath(bold);
    TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
    if (!font)
        throw FontError("cannot open font " + path + ": " + TTF_GetError());
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    TTF_SetFontKerning(font, 1);
    _fonts.emplace(key, font);
    return font;
}

void FontLibrary::CloseAll() {
    for (auto& [key, font] : _fonts)
        TTF_CloseFont(font);
    _fonts.clear();
}

}  // namespace gfx
