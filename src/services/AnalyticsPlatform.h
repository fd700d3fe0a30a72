#pragma once
// The analytics platform of this app: its primary back-end and crash reporter (which come
// up with the default application object), its dependency check, and the separate
// secondary back-end. The back-ends can be replaced (tests). Thread-safe.

#include <functional>
#include <memory>

#include "services/CrashReporter.h"
#include "services/DependencyStatus.h"
#include "services/PrimaryAnalyticsBackend.h"
#include "services/SecondaryAnalyticsBackend.h"

namespace services {

class AnalyticsPlatform {
  public:
    static std::shared_ptr<PrimaryAnalyticsBackend> Primary();
    static std::shared_ptr<SecondaryAnalyticsBackend> Secondary();
    static std::shared_ptr<CrashReporter> Crash();
    // Null arguments restore the built-in back-ends.
    static void SetBackends(std::shared_ptr<PrimaryAnalyticsBackend> primary,
                            std::shared_ptr<SecondaryAnalyticsBackend> secondary,
                            std::shared_ptr<CrashReporter> crash);

    // Checks (and where it can, fixes) what the platform needs: its directories under the
    // data directory exist and are writable. Blocking; runs on a worker.
    static DependencyStatus CheckAndFixDependencies();
    // Replaces the check (tests); an empty function restores the real one.
    static void SetDependencyCheck(std::function<DependencyStatus()> check);

    // Writes what the secondary back-end still buffers; the app calls it when it shuts
    // down. A failure is logged, never thrown.
    static void FlushAtExit();

    // Obtains the default application object: brings the primary back-end and the crash
    // reporter up and installs the crash reporter as the reporter of unhandled errors.
    // Throws when they cannot start.
    static void DefaultApp();
};

}  // namespace services
