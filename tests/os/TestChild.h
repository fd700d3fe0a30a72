#pragma once
// Runs one disabled test case of the current test binary in a child process (a new
// process with its own memory), so tests can check what survives across processes.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

// Starts `/proc/self/exe --gtest_filter=<filter> --gtest_also_run_disabled_tests` with
// extra environment variables; gives the child's pid.
inline pid_t SpawnTestChild(const std::string& filter,
                            const std::map<std::string, std::string>& env) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos && env.count(entry.substr(0, eq)))
            continue;
        envStrings.push_back(entry);
    }
    for (const auto& [k, v] : env)
        envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string exe = "/proc/self/exe";
    std::string filterArg = "--gtest_filter=" + filter;
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::vector<char*> argv = {exe.data(), filterArg.data(), disabled.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start the child test process");
    return pid;
}

// Waits for the child; gives its exit code, or 128 + signal when a signal ended it.
inline int WaitTestChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

inline int RunTestChild(const std::string& filter, const std::map<std::string, std::string>& env) {
    return WaitTestChild(SpawnTestChild(filter, env));
}

}  // namespace testsupport
