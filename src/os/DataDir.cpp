#include "os/DataDir.h"

#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <system_error>

namespace os {
namespace {

std::mutex g_mutex;
std::filesystem::path g_override;
// The last directory created, so repeated calls skip the file system.
std::filesystem::path g_created;

std::string Env(const char* name) {
    const char* v = getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

std::filesystem::path DataDirFromEnvironment() {
    std::string dir = Env("LOOPGRID_DATA_DIR");
    if (!dir.empty())
        return dir;
    std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty())
        return std::filesystem::path(xdg) / "loopgrid";
    std::string home = Env("HOME");
    if (home.empty())
        throw std::runtime_error("cannot find the data directory: HOME is not set");
    return std::filesystem::path(home) / ".local" / "share" / "loopgrid";
}

std::filesystem::path DataDir() {
    std::lock_guard lock(g_mutex);
    std::filesystem::path dir = g_override.empty() ? DataDirFromEnvironment() : g_override;
    if (dir != g_created) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec)
            throw std::runtime_error("cannot create the data directory " + dir.string() + ": " +
                                     ec.message());
        g_created = dir;
    }
    return dir;
}

void SetDataDirOverride(const std::filesystem::path& path) {
    std::lock_guard lock(g_mutex);
    g_override = path;
}

std::filesystem::path ExecutableDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path();
    return exe.parent_path();
}

}  // namespace os
