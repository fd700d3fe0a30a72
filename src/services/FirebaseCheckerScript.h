#pragma once
// Scene component of the start-up scene that brings the analytics platform up: when it
// starts it asks the platform to check its dependencies in the background and raises the
// readiness flag isInitialized once they are available.

#include <atomic>
#include <future>

#include "scene/Component.h"
#include "services/DependencyStatus.h"

namespace services {

class FirebaseCheckerScript : public scene::Component {
  public:
    // Written by the dependency check's thread, read on the main thread.
    static inline std::atomic<bool> isInitialized{false};

    // Clears the flag and starts the check on a worker. When the status arrives: not
    // available -> an error naming it ("Could not resolve all Firebase dependencies: ...")
    // and the flag stays clear; available -> the default application object is obtained
    // and the flag set. The future is ready once the status has been handled.
    static std::shared_future<DependencyStatus> StartDependencyCheck();

    // The check started by this component's Start (tests wait on it).
    const std::shared_future<DependencyStatus>& Check() const { return _check; }

  protected:
    void Start() override;

  private:
    std::shared_future<DependencyStatus> _check;
};

}  // namespace services
