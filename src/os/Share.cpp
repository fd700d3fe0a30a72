#include "os/Share.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/Log.h"
#include "os/Browser.h"
#include "os/Launcher.h"

namespace os {
namespace {

std::mutex g_mutex;
std::vector<Share::Request> g_shared;
std::string g_tool = "xdg-email";

constexpr size_t kMaxPathLength = 4096;
// A mail subject is one header line; the text is a short message. Both travel as single
// arguments, far below the kernel's limit for one argument (128 KiB).
constexpr size_t kMaxSubjectLength = 998;
constexpr size_t kMaxTextLength = 64 * 1024;

bool IsControl(char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7f;
}

// Line breaks and tabs belong in a message text; other control characters (NUL would cut
// the argument short) do not.
bool IsUsableText(std::string_view s) {
    return std::none_of(s.begin(), s.end(),
                        [](char c) { return IsControl(c) && c != '\n' && c != '\t'; });
}

// A name fit for a log line: control characters shown as '?', cut to a sane length.
std::string Printable(std::string_view s) {
    std::string out(s.substr(0, 300));
    std::replace_if(out.begin(), out.end(), IsControl, '?');
    return out;
}

// The absolute path of an existing regular file, or an empty string (with the reason).
std::string CheckedFile(const std::string& file, std::string* why) {
    if (file.empty() || file.size() > kMaxPathLength ||
        std::any_of(file.begin(), file.end(), IsControl)) {
        *why = "not a usable path";
        return {};
    }
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    if (ec) {
        *why = "not a usable path";
        return {};
    }
    const auto status = std::filesystem::status(absolute, ec);
    if (ec || !std::filesystem::exists(status)) {
        *why = "no such file";
        return {};
    }
    if (!std::filesystem::is_regular_file(status)) {
        *why = "not a regular file";
        return {};
    }
    return absolute.lexically_normal().string();
}

}  // namespace

bool Share::ShareFile(const std::string& file, const std::string& subject,
                      const std::string& text) {
    std::string why;
    const std::string path = CheckedFile(file, &why);
    if (path.empty()) {
        core::Log::Errorf("Share: cannot share \"{}\": {}", Printable(file), why);
        return false;
    }
    if (subject.size() > kMaxSubjectLength ||
        std::any_of(subject.begin(), subject.end(), IsControl)) {
        core::Log::Errorf("Share: cannot share {}: the subject is not one line of at most {} bytes",
                          path, kMaxSubjectLength);
        return false;
    }
    if (text.size() > kMaxTextLength || !IsUsableText(text)) {
        core::Log::Errorf("Share: cannot share {}: the text is not plain text of at most {} bytes",
                          path, kMaxTextLength);
        return false;
    }
    std::string tool;
    {
        std::lock_guard lock(g_mutex);
        if (Browser::IsHeadless()) {
            // The whole request, each value quoted on one line, so that a run can check it.
            auto quoted = [](const std::string& v) {
                return nlohmann::json(v).dump(-1, ' ', false,
                                              nlohmann::json::error_handler_t::replace);
            };
            core::Log::Infof("Share: {} (headless, not launched), subject {}, text {}", path,
                             quoted(subject), quoted(text));
            g_shared.push_back(Request{path, subject, text});
            return true;
        }
        tool = g_tool;
    }
    // Every value follows its option as a separate argument, and the file is an absolute
    // path after --attach: nothing the user named can be taken for an option.
    std::vector<std::string> argv = {tool};
    if (!subject.empty())
        argv.insert(argv.end(), {"--subject", subject});
    if (!text.empty())
        argv.insert(argv.end(), {"--body", text});
    argv.insert(argv.end(), {"--attach", path});
    const int rc = Launcher::Start(argv);
    if (rc == 0) {
        core::Log::Infof("Share: {} handed to {}", path, tool);
        return true;
    }
    if (rc != ENOENT) {
        core::Log::Errorf("Share: cannot start {}: {}", tool, strerror(rc));
        return false;
    }
    // No mail tool on this desktop: show the file in its folder instead.
    core::Log::Warningf("Share: {} is not installed; opening the folder of {}", tool, path);
    return Browser::OpenFolder(std::filesystem::path(path).parent_path().string());
}

std::vector<Share::Request> Share::SharedRequests() {
    std::lock_guard lock(g_mutex);
    return g_shared;
}

void Share::ClearSharedRequests() {
    std::lock_guard lock(g_mutex);
    g_shared.clear();
}

void Share::SetTool(const std::string& program) {
    std::lock_guard lock(g_mutex);
    g_tool = program.empty() ? "xdg-email" : program;
}

}  // namespace os
