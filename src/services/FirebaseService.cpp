/*
 * Waits for the readiness flag that the dependency check raises on its worker, giving up at once
 * without a network route or later when the time runs out. It only observes the flag; it neither
 * starts nor cancels the check.
 */
#include "services/FirebaseService.h"

#include "core/FrameClock.h"
#include "framework/Wait.h"
#include "os/Network.h"
#include "services/FirebaseCheckerScript.h"
#include "settings/GlobalSettings.h"

namespace services {

using framework::ServiceInitResult;

core::Task<ServiceInitResult> FirebaseService::Initialize() {
    return Initialize(settings::GlobalSettings::Instance().FirebaseInitTimeoutMs);
}

core::Task<ServiceInitResult> FirebaseService::Initialize(int64_t timeoutMs) {
    const int64_t start = core::FrameClock::Instance().NowMs();
    if (!os::Network::HasRoute())
        co_return ServiceInitResult::INTERNET_PROBLEM;
    // Named before it is awaited: the compiler destroys a lambda written inside a
    // co_await expression twice.
    auto ready = framework::Wait::Until([start, timeoutMs] {
        // The comparison is strict: with a time-out of 5000, an elapsed 5000 ms still waits and
        // 5001 ends it.
        return FirebaseCheckerScript::isInitialized.load() ||
               core::FrameClock::Instance().NowMs() - start > timeoutMs;
    });
    co_await ready;
    // The flag is read again, so one raised just as the time ran out still gives DONE.
    co_return FirebaseCheckerScript::isInitialized.load() ? ServiceInitResult::DONE
                                                          : ServiceInitResult::FAILED;
}

}  // namespace services
