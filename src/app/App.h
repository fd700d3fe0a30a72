#pragma once
// The app run: start-up registration, the first scene, and the frame loop (input, the core
// frame with its audio hook and dispatcher, scene update, drawing, present) until the
// window closes, the script ends or --quit-after passes.

#include "app/AppOptions.h"

namespace app {

class App {
  public:
    // Returns the process exit code; prints one clear message on failure.
    static int Run(const AppOptions& options);
};

}  // namespace app
