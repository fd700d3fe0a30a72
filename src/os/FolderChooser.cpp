/*
 * Finds a desktop folder dialog program, runs it as a child process and turns its exit status and
 * printed path into a Result. Command searches PATH and builds the argument vector; Run spawns
 * that, reads the child's stdout to the end, reaps the child and then validates the path. No state
 * is kept between calls.
 */
#include "os/FolderChooser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace os {

namespace {

constexpr size_t kMaxPath = 4096;

// The program's path on PATH (checked for execution), or "".
std::string OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path)
        return "";
    const std::string all(path);
    size_t start = 0;
    // find's npos is clamped to the size: "/bin:/usr/bin" (13 bytes) gives pieces at 0 and 5, then
    // start becomes 14 and the loop ends.
    while (start <= all.size()) {
        const size_t end = std::min(all.find(':', start), all.size());
        const std::string dir = all.substr(start, end - start);
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + program;
            struct stat st {};
            // A directory can also pass the X_OK check, hence the test for a regular file.
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return "";
}

}  // namespace

std::vector<std::string> FolderChooser::Command(const std::string& title,
                                                const std::string& start) {
    if (std::string zenity = OnPath("zenity"); !zenity.empty()) {
        std::vector<std::string> args{zenity, "--file-selection", "--directory",
                                      "--title=" + title};
        if (!start.empty())  // zenity opens a folder named with its trailing slash
            args.push_back("--filename=" + (start.back() == '/' ? start : start + "/"));
        return args;
    }
    if (std::string kdialog = OnPath("kdialog"); !kdialog.empty())
        return {kdialog, "--getexistingdirectory", start.empty() ? "." : start, "--title", title};
    return {};
}

FolderChooser::Result FolderChooser::Run(const std::string& title, const std::string& start) {
    Result result;
    std::vector<std::string> args = Command(title, start);
    if (args.empty()) {
        result.error = "neither zenity nor kdialog is installed";
        return result;
    }
    int pipeFds[2];
    // Close-on-exec keeps the raw pipe ends out of the child; the dup2 copy on its stdout does not
    // carry the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.error = std::string("cannot start the folder chooser: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, so args must stay unchanged until the spawn
    // returns.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, so the message below is built
    // from rc.
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        result.error = "cannot start " + args[0] + ": " + std::strerror(rc);
        return result;
    }
    std::string out;
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Beyond the limit the data is still read but dropped, so a talkative child cannot block
        // on a full pipe. The extra 2 leaves room for a line ending after a path of full length.
        if (out.size() < kMaxPath + 2)
            out.append(buf, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Status 1 is taken as a cancel before the output is looked at.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
        result.cancelled = true;
        return result;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.error = args[0] + " could not ask (no display?)";
        return result;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    std::error_code ec;
    // The error_code overload makes a failing lookup count as "not a folder" instead of throwing.
    if (out.empty() || out.size() > kMaxPath || out.find('\0') != std::string::npos ||
        !std::filesystem::path(out).is_absolute() || !std::filesystem::is_directory(out, ec)) {
        result.error = "the folder chooser gave no folder";
        return result;
    }
    result.chosen = true;
    result.folder = out;
    return result;
}

}  // namespace os
