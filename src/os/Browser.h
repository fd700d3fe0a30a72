#pragma once
// Opens an address in the system browser. Only http, https and mailto addresses are
// opened; the launcher (xdg-open) is started directly with the address as its one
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

    static void SetHeadless(bool headless);
    static bool IsHeadless();
    // Addresses requested while headless, oldest first.
    static std::vector<std::string> OpenedUrls();
    static void ClearOpenedUrls();

    // The launcher program, looked up on PATH when it has no slash ("xdg-open").
    static void SetLauncher(const std::string& program);
    // Blocks until every launcher started so far has exited (tests, shutdown).
    static void WaitForLaunches();
};

}  // namespace os
