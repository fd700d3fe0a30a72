/*
 * Requests to open an address or a folder are checked first, then either recorded or passed to
 * Launcher, depending on the headless flag. Checks run before the mutex is taken, so a refused
 * request changes no state and is not recorded even when headless. The flag, the two records and
 * the launcher's name are shared by all callers, and the same mutex guards them.
 */
#include "os/Browser.h"

#include <string.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "core/Log.h"
#include "os/Launcher.h"

namespace os {
namespace {

std::mutex g_mutex;
bool g_headless = false;
std::vector<std::string> g_opened;
std::vector<std::string> g_openedFolders;
std::string g_launcher = "xdg-open";

constexpr size_t kMaxUrlLength = 8192;
constexpr size_t kMaxPathLength = 4096;

// Only s is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // The cast matters: tolower is undefined for negative values, which a plain char above
        // 0x7f can have.
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    }
    return true;
}

// Unlike the check for addresses, this lets spaces through, since folder names may contain them.
bool HasControlCharacters(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7f;
    });
}

}  // namespace

bool Browser::IsAllowed(std::string_view url) {
    if (url.empty() || url.size() > kMaxUrlLength)
        return false;
    // Whitespace and control characters have no place in an address and could smuggle
    // extra meaning into whatever reads the argument.
    for (char ch : url) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f)
            return false;
    }
    for (std::string_view scheme :
         {std::string_view("http://"), std::string_view("https://"), std::string_view("mailto:")}) {
        if (StartsWithNoCase(url, scheme) && url.size() > scheme.size())
            return true;
    }
    return false;
}

bool Browser::Open(const std::string& url) {
    if (!IsAllowed(url)) {
        core::Log::Errorf("Browser: refused to open \"{}\": only http, https and mailto addresses",
                          url);
        return false;
    }
    std::lock_guard lock(g_mutex);
    if (g_headless) {
        core::Log::Infof("Browser: open {} (headless, not launched)", url);
        g_opened.push_back(url);
        return true;
    }
    // The mutex stays held while the launcher starts, so g_launcher cannot change between the
    // start and the message. A nonzero result is read as an errno value.
    if (int rc = Launcher::Start({g_launcher, url}); rc != 0) {
        core::Log::Errorf("Browser: cannot start {}: {}", g_launcher, strerror(rc));
        return false;
    }
    core::Log::Infof("Browser: open {}", url);
    return true;
}

bool Browser::OpenFolder(const std::string& path) {
    if (path.empty() || path.size() > kMaxPathLength || HasControlCharacters(path)) {
        core::Log::Errorf("Browser: refused to open a folder: not a usable path ({} bytes)",
                          path.size());
        return false;
    }
    // The error_code overloads report a failure through ec instead of throwing, so a missing or
    // unreadable path ends in the refusal below.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec || !std::filesystem::is_directory(absolute, ec)) {
        core::Log::Errorf("Browser: refused to open the folder \"{}\": not a directory", path);
        return false;
    }
    // Normalising works on the text alone: "/a/b/../c/" becomes "/a/c/", and the step below drops
    // the last slash. The root has no filename either, but must stay as it is.
    std::filesystem::path normal = absolute.lexically_normal();
    if (!normal.has_filename() && normal != normal.root_path())
        normal = normal.parent_path();  // "a/b/" names the folder "a/b"
    const std::string folder = normal.string();
    std::lock_guard lock(g_mutex);
    if (g_headless) {
        core::Log::Infof("Browser: open folder {} (headless, not launched)", folder);
        g_openedFolders.push_back(folder);
        return true;
    }
    if (int rc = Launcher::Start({g_launcher, folder}); rc != 0) {
        core::Log::Errorf("Browser: cannot start {}: {}", g_launcher, strerror(rc));
        return false;
    }
    core::Log::Infof("Browser: open folder {}", folder);
    return true;
}

void Browser::SetHeadless(bool headless) {
    std::lock_guard lock(g_mutex);
    g_headless = headless;
}

bool Browser::IsHeadless() {
    std::lock_guard lock(g_mutex);
    return g_headless;
}

// Returns a copy taken under the lock, so the caller can read it while further requests are
// recorded.
std::vector<std::string> Browser::OpenedUrls() {
    std::lock_guard lock(g_mutex);
    return g_opened;
}

std::vector<std::string> Browser::OpenedFolders() {
    std::lock_guard lock(g_mutex);
    return g_openedFolders;
}

void Browser::ClearOpenedUrls() {
    std::lock_guard lock(g_mutex);
    g_opened.clear();
    g_openedFolders.clear();
}

void Browser::SetLauncher(const std::string& program) {
    std::lock_guard lock(g_mutex);
    g_launcher = program.empty() ? "xdg-open" : program;
}

void Browser::WaitForLaunches() {
    // g_mutex is not held here, so a long wait does not block other calls to Browser.
    Launcher::WaitForAll();
}

}  // namespace os
