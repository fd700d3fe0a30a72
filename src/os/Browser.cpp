#include "os/Browser.h"

#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "core/Log.h"

extern char** environ;

namespace os {
namespace {

std::mutex g_mutex;
bool g_headless = false;
std::vector<std::string> g_opened;
std::string g_launcher = "xdg-open";
std::vector<pid_t> g_children;

constexpr size_t kMaxUrlLength = 8192;

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    }
    return true;
}

// Collects launchers that have exited. Caller holds g_mutex.
void ReapFinished() {
    std::erase_if(g_children, [](pid_t pid) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || r < 0;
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
    ReapFinished();
    std::string program = g_launcher;
    std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        core::Log::Errorf("Browser: cannot start {}: {}", program, strerror(rc));
        return false;
    }
    g_children.push_back(pid);
    core::Log::Infof("Browser: open {}", url);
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

std::vector<std::string> Browser::OpenedUrls() {
    std::lock_guard lock(g_mutex);
    return g_opened;
}

void Browser::ClearOpenedUrls() {
    std::lock_guard lock(g_mutex);
    g_opened.clear();
}

void Browser::SetLauncher(const std::string& program) {
    std::lock_guard lock(g_mutex);
    g_launcher = program.empty() ? "xdg-open" : program;
}

void Browser::WaitForLaunches() {
    std::vector<pid_t> children;
    {
        std::lock_guard lock(g_mutex);
        children.swap(g_children);
    }
    for (pid_t pid : children) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace os
