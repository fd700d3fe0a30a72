#pragma once
// Brings the analytics platform up at start-up: asks it to check its dependencies in the
// background and raises the readiness flag isInitialized once they are available.
// (The scene component that runs this when the start-up scene starts wraps it.)

#include <atomic>
#include <future>

#include "services/DependencyStatus.h"

namespace services {

class FirebaseCheckerScript {
  public:
    // Written by the dependency check's thread, read on the main thread.
    static inline std::atomic<bool> isInitialized{false};

    // Clears the flag and starts the check on a worker. When the status arrives: not
    // available -> an error naming it ("Could not resolve all Firebase dependencies: ...")
    // and the flag stays clear; available -> the default application object is obtained
    // and the flag set. The future is ready once the status has been handled.
    static std::shared_future<DependencyStatus> StartDependencyCheck();
};

}  // namespace services
