/*
 * Asks for a folder by running zenity and, if that gives no usable answer, kdialog. Pick builds
 * each argument list, RunCapturing runs the program and collects its exit code and output, and
 * Interpret maps these to Picked, Cancelled or Unavailable. Unavailable is what sends Pick on to
 * the second program.
 */
#include "os/FolderPicker.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "os/Browser.h"

extern char** environ;

namespace os {
namespace {

// A path is at most this long; a dialog that says more is not answering with one.
constexpr size_t kMaxAnswerBytes = 4096;

struct Run {
    // Stays false when the pipe or the spawn failed, which Interpret reports as Unavailable.
    bool started = false;
    int exitCode = -1;
    std::string output;
};

// Runs argv (argv[0] looked up on PATH) with its output read back; stdin from /dev/null.
Run RunCapturing(std::vector<std::string> argv) {
    Run run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    // Where a missing program shows up as a child exiting with 127 instead of a non-zero rc,
    // Interpret still ends at Unavailable.
    const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return run;
    }
    run.started = true;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Reading goes on after the limit so that the child can finish writing; Interpret then
        // rejects the overlong text.
        if (run.output.size() < kMaxAnswerBytes + 2)
            run.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status; -1 keeps it apart from success (0) and cancel
    // (1).
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

FolderPicker::Answer Interpret(const Run& run) {
    FolderPicker::Answer answer;
    if (!run.started)
        return answer;  // not installed
    if (run.exitCode == 1) {
        answer.outcome = FolderPicker::Outcome::Cancelled;
        return answer;
    }
    std::string path = run.output;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    struct stat st {};
    // The tests run left to right, so path[0] is read after the empty check and stat gets a path
    // without embedded zero bytes.
    if (run.exitCode != 0 || path.empty() || path.size() > kMaxAnswerBytes || path[0] != '/' ||
        path.find('\0') != std::string::npos || path.find('\n') != std::string::npos ||
        ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return answer;  // the dialog could not run (no display) or said nothing usable
    answer.outcome = FolderPicker::Outcome::Picked;
    answer.folder = path;
    return answer;
}

}  // namespace

FolderPicker::Answer FolderPicker::Pick(const std::string& title, const std::string& start) {
    if (Browser::IsHeadless())
        return {};
    std::string dir = start.empty() ? std::string("/") : start;
    // The trailing slash names the folder itself: "/home/a" becomes "/home/a/", and an empty start
    // becomes "/".
    if (dir.back() != '/')
        dir += '/';
    Answer answer = Interpret(RunCapturing(
        {"zenity", "--file-selection", "--directory", "--title=" + title, "--filename=" + dir}));
    // A cancel is final here; going on would show the user a second dialog after they closed the
    // first.
    if (answer.outcome != Outcome::Unavailable)
        return answer;
    return Interpret(RunCapturing({"kdialog", "--title", title, "--getexistingdirectory", dir}));
}

}  // namespace os
