/*
 * Keeps the process-wide analytics back-ends in one structure behind a mutex and hands them out as
 * shared pointers, so a caller's object stays alive even if SetBackends replaces it meanwhile. The
 * lock covers only reading and swapping these members; starting, flushing and checking run outside
 * it. At start-up CheckAndFixDependencies comes first, and DefaultApp follows once it has reported
 * Available.
 */
#include "services/AnalyticsPlatform.h"

#include <unistd.h>

#include <mutex>
#include <system_error>

#include "core/Log.h"
#include "os/DataDir.h"

namespace services {
namespace {

struct Backends {
    std::mutex mutex;
    std::shared_ptr<PrimaryAnalyticsBackend> primary = std::make_shared<PrimaryAnalyticsBackend>();
    std::shared_ptr<SecondaryAnalyticsBackend> secondary =
        std::make_shared<SecondaryAnalyticsBackend>();
    std::shared_ptr<CrashReporter> crash = std::make_shared<CrashReporter>();
    std::function<DependencyStatus()> check;
};

// Created on first use, which the language makes thread-safe, and never deleted, so the back-ends
// can still be reached while other statics are destroyed at exit.
Backends& B() {
    static Backends* b = new Backends();
    return *b;
}

DependencyStatus RealCheck() {
    std::filesystem::path data;
    try {
        data = os::DataDir();
    } catch (const std::exception&) {
        return DependencyStatus::UnavailableMissing;
    }
    // The first failing directory ends the check. A directory that already exists is no error for
    // create_directories, so repeated starts pass; one that exists but refuses writing gives
    // UnavailablePermission.
    for (const char* sub : {"analytics", "crash"}) {
        std::error_code ec;
        std::filesystem::create_directories(data / sub, ec);
        if (ec)
            return DependencyStatus::UnavailableMissing;
        if (access((data / sub).c_str(), W_OK) != 0)
            return DependencyStatus::UnavailablePermission;
    }
    return DependencyStatus::Available;
}

}  // namespace

std::shared_ptr<PrimaryAnalyticsBackend> AnalyticsPlatform::Primary() {
    std::lock_guard lock(B().mutex);
    return B().primary;
}

std::shared_ptr<SecondaryAnalyticsBackend> AnalyticsPlatform::Secondary() {
    std::lock_guard lock(B().mutex);
    return B().secondary;
}

std::shared_ptr<CrashReporter> AnalyticsPlatform::Crash() {
    std::lock_guard lock(B().mutex);
    return B().crash;
}

void AnalyticsPlatform::SetBackends(std::shared_ptr<PrimaryAnalyticsBackend> primary,
                                    std::shared_ptr<SecondaryAnalyticsBackend> secondary,
                                    std::shared_ptr<CrashReporter> crash) {
    std::lock_guard lock(B().mutex);
    B().primary = primary ? std::move(primary) : std::make_shared<PrimaryAnalyticsBackend>();
    B().secondary =
        secondary ? std::move(secondary) : std::make_shared<SecondaryAnalyticsBackend>();
    B().crash = crash ? std::move(crash) : std::make_shared<CrashReporter>();
}

DependencyStatus AnalyticsPlatform::CheckAndFixDependencies() {
    // Copied out under the lock and called after it is released: the check may block, and one that
    // called Primary() would deadlock on the non-recursive mutex.
    std::function<DependencyStatus()> check;
    {
        std::lock_guard lock(B().mutex);
        check = B().check;
    }
    return check ? check() : RealCheck();
}

void AnalyticsPlatform::SetDependencyCheck(std::function<DependencyStatus()> check) {
    std::lock_guard lock(B().mutex);
    B().check = std::move(check);
}

void AnalyticsPlatform::FlushAtExit() {
    try {
        Secondary()->Flush();
    } catch (...) {
        // Logging can throw as well, and this runs during shutdown, so a second failure is
        // swallowed.
        try {
            core::Log::Exception(std::current_exception());
        } catch (...) {
            // Nothing is left to tell it to.
        }
    }
}

void AnalyticsPlatform::DefaultApp() {
    Primary()->Start();
    // Both starts come before the installation, so if either throws, the unhandled-error reporter
    // is left as it was.
    Crash()->Start();
    // From now on every unhandled error of a flow reaches the crash reporter too.
    CrashReporter::InstallAsUnhandledErrorReporter();
}

}  // namespace services
