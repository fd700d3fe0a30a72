/*
 * Spawns programs and keeps their process ids in one mutex-guarded list until they have been
 * waited for. A start first clears finished children from that list, then adds the new one; the
 * final wait takes the whole list over and blocks on each entry.
 */
#include "os/Launcher.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

#include <mutex>

extern char** environ;

namespace os {
namespace {

std::mutex g_mutex;
std::vector<pid_t> g_children;

// Collects children that have exited. Caller holds g_mutex.
void ReapFinished() {
    std::erase_if(g_children, [](pid_t pid) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        // A negative result means this pid can no longer be waited for, so its entry goes too
        // instead of staying forever.
        return r == pid || r < 0;
    });
}

}  // namespace

int Launcher::Start(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty())
        return EINVAL;
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    pointers.reserve(args.size() + 1);
    for (std::string& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    std::lock_guard lock(g_mutex);
    ReapFinished();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0].c_str(), nullptr, nullptr, pointers.data(), environ);
    if (rc != 0)
        return rc;
    g_children.push_back(pid);
    return 0;
}

void Launcher::WaitForAll() {
    std::vector<pid_t> children;
    {
        std::lock_guard lock(g_mutex);
        // Emptying the shared list first lets the blocking waits run without the lock, so Start
        // stays usable meanwhile.
        children.swap(g_children);
    }
    for (pid_t pid : children) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace os
