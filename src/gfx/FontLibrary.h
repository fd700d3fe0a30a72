#pragma once
// The app's fonts: DejaVu Sans regular and bold, and its condensed cut (DejaVu Sans
// Condensed, from fonts-dejavu-extra) for labels that must fit narrow boxes. All are found
// through fontconfig and opened once per pixel size and face, kept for the life of the
// process (main thread only). Without the condensed cut a condensed face is drawn in the
// plain face of the same weight, exactly as before the cut was used.

#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

#include "gfx/FontFace.h"

typedef struct _TTF_Font TTF_Font;

namespace gfx {

class FontError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class FontLibrary {
  public:
    static FontLibrary& Instance();

    // The font file fontconfig picked for the face; throws FontError when there is none.
    // A condensed face that is not installed gives the plain face's file.
    const std::string& FontPath(FontFace face);
    // Whether the condensed cut is installed (FontPath({.., true}) is its own file).
    bool HasCondensed();
    // The face at that pixel size (1..512); throws FontError when it cannot be opened.
    // Needs SDL_ttf initialised (gfx::SdlSession).
    TTF_Font* Get(int pixelSize, FontFace face);
    // Closes every opened font (before SDL_ttf shuts down).
    void CloseAll();

    // The family the condensed faces are looked up in ("DejaVu Sans Condensed"). Changing
    // it forgets the condensed faces found so far (tests point it at a missing family to
    // see the fallback; canvases made before keep their measurements).
    const std::string& CondensedFamily() const { return _condensedFamily; }
    void SetCondensedFamily(std::string family);

  private:
    FontLibrary() = default;
    static int Slot(FontFace face) { return (face.bold ? 1 : 0) + (face.condensed ? 2 : 0); }
    std::string _paths[4];
    std::string _condensedFamily = "DejaVu Sans Condensed";
    std::map<std::tuple<int, bool, bool>, TTF_Font*> _fonts;
};

}  // namespace gfx
