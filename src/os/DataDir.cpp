#include "os/DataDir.h"

#include <pwd.h>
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

// The home directory: $HOME, else the user's entry in the password database (a service or
// a cron job may run without HOME). Empty when neither gives an absolute path.
std::string HomeDirectory() {
    std::string home = Env("HOME");
    if (!home.empty() && home.front() == '/')
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 && size < (1 << 20) ? static_cast<size_t>(size) : 16384, '\0');
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

}  // namespace

std::filesystem::path DataDirFromEnvironment() {
    std::string dir = Env("LOOPGRID_DATA_DIR");
    if (!dir.empty())
        return dir;
    // XDG base directories are absolute by definition; a relative value is ignored.
    std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/')
        return std::filesystem::path(xdg) / "loopgrid";
    std::string home = HomeDirectory();
    if (home.empty())
        throw std::runtime_error(
            "cannot find the data directory: HOME is not set and the user has no home "
            "directory; set LOOPGRID_DATA_DIR or pass --data-dir");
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
        if (!std::filesystem::is_directory(dir, ec))
            throw std::runtime_error("cannot use the data directory " + dir.string() +
                                     ": not a directory");
        if (access(dir.c_str(), W_OK | X_OK) != 0)
            throw std::runtime_error("cannot use the data directory " + dir.string() +
                                     ": not writable");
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
