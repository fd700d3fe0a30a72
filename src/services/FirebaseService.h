#pragma once
// Lets the start-up scene wait, with a time-out, until the analytics platform reports
// itself ready (FirebaseCheckerScript::isInitialized).

#include <cstdint>

#include "core/Task.h"
#include "framework/Service.h"
#include "framework/ServiceInitResult.h"

namespace services {

class FirebaseService : public framework::Service<FirebaseService> {
  public:
    // INTERNET_PROBLEM at once without a network; otherwise polls (Wait::Until, 100 ms)
    // until the flag is set (DONE) or more than the time-out has passed since the start
    // (FAILED). The time-out is GlobalSettings' FirebaseInitTimeoutMs.
    core::Task<framework::ServiceInitResult> Initialize();
    core::Task<framework::ServiceInitResult> Initialize(int64_t timeoutMs);

  private:
    friend class framework::Service<FirebaseService>;
    FirebaseService() = default;
};

}  // namespace services
