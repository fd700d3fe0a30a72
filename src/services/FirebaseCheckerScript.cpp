/*
 * Runs the platform's dependency check on the worker pool and, if it succeeds, starts the
 * platform, publishing the outcome through both an atomic flag and a shared future.
 */
#include "services/FirebaseCheckerScript.h"

#include <memory>
#include <string>

#include "core/Log.h"
#include "core/WorkerPool.h"
#include "services/AnalyticsPlatform.h"

namespace services {

void FirebaseCheckerScript::Start() {
    _check = StartDependencyCheck();
}

std::shared_future<DependencyStatus> FirebaseCheckerScript::StartDependencyCheck() {
    isInitialized.store(false);
    // Shared with the worker's lambda, so the promise outlives this function's return.
    auto promise = std::make_shared<std::promise<DependencyStatus>>();
    std::shared_future<DependencyStatus> done = promise->get_future().share();
    core::WorkerPool::Instance().Submit([promise] {
        // A check that throws leaves this value in place and so counts as a failed check.
        DependencyStatus status = DependencyStatus::UnavailableOther;
        try {
            status = AnalyticsPlatform::CheckAndFixDependencies();
        } catch (const std::exception& e) {
            core::Log::Exception(e);
        }
        if (status != DependencyStatus::Available) {
            core::Log::Error("Could not resolve all Firebase dependencies: " +
                             std::string(ToString(status)));
        } else {
            try {
                AnalyticsPlatform::DefaultApp();
                // Set only after DefaultApp has returned, so code that sees the flag finds the
                // back-ends started.
                isInitialized.store(true);
            } catch (const std::exception& e) {
                status = DependencyStatus::UnavailableOther;
                core::Log::Error(std::string("Could not start the analytics platform: ") +
                                 e.what());
            }
        }
        // Done last, so whoever wakes on the future already sees the flag's final value.
        promise->set_value(status);
    });
    return done;
}

}  // namespace services
