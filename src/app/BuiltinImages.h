#pragma once
// Pictures the app draws itself instead of shipping files: simple icons (white on
// transparent, tinted by the Image colour) and abstract cover art. Keys:
//   builtin/icon/check, builtin/icon/close, builtin/icon/play, builtin/icon/pause,
//   builtin/icon/ring, builtin/icon/dot, builtin/cover/0 .. builtin/cover/7

#include <memory>
#include <string>

#include "gfx/Image.h"

namespace app {

class BuiltinImages {
  public:
    static bool Has(const std::string& key);
    // The picture for a builtin key (drawn once, then shared); null for other keys.
    static std::shared_ptr<const gfx::Image> Get(const std::string& key);
};

}  // namespace app
