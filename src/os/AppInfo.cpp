/*
 * Process-wide settings live in file-level variables: the package identifier is copied in and out
 * under a mutex, while the development flag is a lone atomic.
 */
#include "os/AppInfo.h"

#include <atomic>
#include <mutex>

namespace os {
namespace {
std::mutex g_mutex;
std::string g_packageId = "app.loopgrid";
std::atomic<bool> g_development{false};
}  // namespace

std::string AppInfo::Version() {
    return LOOPGRID_VERSION;
}

std::string AppInfo::PackageId() {
    std::lock_guard lock(g_mutex);
    return g_packageId;
}

void AppInfo::SetPackageId(const std::string& id) {
    std::lock_guard lock(g_mutex);
    // An empty id brings back the default instead of clearing it.
    g_packageId = id.empty() ? "app.loopgrid" : id;
}

bool AppInfo::IsDevelopmentEnvironment() {
    return g_development.load();
}

void AppInfo::SetDevelopmentEnvironment(bool on) {
    g_development.store(on);
}

}  // namespace os
