#pragma once
// Opens an address in the system browser, or a local folder in the file manager. Only
// http, https and mailto addresses and existing directories are opened; the launcher
// (xdg-open) is started directly with the address or the folder's absolute path as its one
// argument, never through a shell. In headless mode nothing is launched: the request is
// logged and recorded for tests to read.

#include <string>
#include <string_view>
#include <vector>

namespace os {

class Browser {
  public:
    // True when the address was handed to the launcher (or recorded when headless).
    static bool Open(const std::string& url);
    static bool IsAllowed(std::string_view url);
    // Opens an existing local directory; the launcher gets its absolute path (which starts
    // with a slash, so it is never taken for an option). False, with a logged error, for
    // anything else.
    static bool OpenFolder(const std::string& path);

    static void SetHeadless(bool headless);
    static bool IsHeadless();
    // Addresses requested while headless, oldest first.
    static std::vector<std::string> OpenedUrls();
    // Absolute paths of the folders requested while headless, oldest first.
    static std::vector<std::string> OpenedFolders();
    // Forgets the addresses and the folders.
    static void ClearOpenedUrls();

    // The launcher program, looked up on PATH when it has no slash ("xdg-open").
    static void SetLauncher(const std::string& program);
    // Blocks until every launcher started so far has exited, the share tool's too (tests,
    // shutdown).
    static void WaitForLaunches();
};

}  // namespace os
