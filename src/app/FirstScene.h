#pragma once
// The one place that decides which scene the app opens first when --scene is not given.

#include <string>

namespace app {

class FirstScene {
  public:
    // The scene opened at start-up by default.
    static std::string Name();
};

}  // namespace app
