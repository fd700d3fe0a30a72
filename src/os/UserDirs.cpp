#include "os/UserDirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace os {
namespace {

// The file is small and written by a tool; anything far beyond that is not read.
constexpr std::streamsize kMaxFileBytes = 64 * 1024;
constexpr size_t kMaxLineBytes = 4096;

std::string Home() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &result) == 0 && result != nullptr &&
        pw.pw_dir != nullptr && pw.pw_dir[0] == '/')
        return pw.pw_dir;
    return {};
}

// The value of `key` in user-dirs.dirs: KEY="$HOME/Music" or KEY="/abs/path", with backslash
// escapes; empty when it is not set there, not in that form, or is $HOME itself.
std::string ReadUserDir(const std::string& file, const std::string& key, const std::string& home) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::string text(static_cast<size_t>(kMaxFileBytes), '\0');
    in.read(text.data(), kMaxFileBytes);
    text.resize(static_cast<size_t>(in.gcount()));
    std::string found;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, std::min(end - at, kMaxLineBytes));
        at = end + 1;
        const std::string prefix = key + "=\"";
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::string value;
        bool closed = false;
        for (size_t i = prefix.size(); i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed || value.find('\0') != std::string::npos)
            continue;
        if (value.rfind("$HOME", 0) == 0) {
            if (home.empty())
                continue;
            value = home + value.substr(5);
        }
        if (value.empty() || value[0] != '/')
            continue;
        // The last assignment wins, as in the shell that sources the file.
        found = value;
    }
    while (found.size() > 1 && found.back() == '/')
        found.pop_back();
    if (!home.empty() && found == home)
        return {};  // the folder is switched off
    return found;
}

}  // namespace

std::string UserDirs::MusicDirectory() {
    const std::string home = Home();
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        config = xdg;
    else if (!home.empty())
        config = home + "/.config";
    if (!config.empty())
        if (std::string dir = ReadUserDir(config + "/user-dirs.dirs", "XDG_MUSIC_DIR", home);
            !dir.empty())
            return dir;
    return home.empty() ? std::string() : home + "/Music";
}

}  // namespace os
