#pragma once
// The app's fonts: DejaVu Sans regular and bold, found through fontconfig, opened once
// per pixel size and kept for the life of the process (main thread only).

#include <map>
#include <stdexcept>
#include <string>
#include <utility>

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
    const std::string& FontPath(bool bold);
    // The face at that pixel size (1..512); throws FontError when it cannot be opened.
    // Needs SDL_ttf initialised (gfx::SdlSession).
    TTF_Font* Get(int pixelSize, bool bold);
    // Closes every opened font (before SDL_ttf shuts down).
    void CloseAll();

  private:
    FontLibrary() = default;
    std::string _paths[2];
    std::map<std::pair<int, bool>, TTF_Font*> _fonts;
};

}  // namespace gfx
