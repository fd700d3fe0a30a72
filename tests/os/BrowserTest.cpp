/*
 * Checks which addresses Browser accepts and what becomes of an accepted one: recorded and logged
 * in headless mode, otherwise handed to a launcher program. The launcher is replaced by a script
 * that writes down its arguments, or by a path that does not exist. Headless mode, the launcher
 * and the list of opened addresses are static state shared by the tests, so the fixture resets
 * them after each one.
 */
#include "os/Browser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/Log.h"
#include "support/ParamName.h"
#include "support/TempDir.h"

namespace {

using core::LogCapture;
using core::LogLevel;
using os::Browser;

struct UrlCase {
    const char* url;
    bool allowed;
};

class BrowserUrls : public ::testing::TestWithParam<UrlCase> {};

// The scheme matches in either case, but a bare scheme with nothing behind it is refused, and so
// is an address containing a space or line break.
TEST_P(BrowserUrls, OnlyWebAndMailAddressesAreAllowed) {
    EXPECT_EQ(Browser::IsAllowed(GetParam().url), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserUrls,
    ::testing::Values(UrlCase{"https://loopgrid.app/privacy", true},
                      UrlCase{"http://example.com", true}, UrlCase{"HTTPS://EXAMPLE.COM/", true},
                      UrlCase{"mailto:support@loopgrid.app", true}, UrlCase{"https://", false},
                      UrlCase{"mailto:", false}, UrlCase{"", false},
                      UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                      UrlCase{"ftp://example.com", false}, UrlCase{"--help", false},
                      UrlCase{"/usr/bin/xterm", false}, UrlCase{"https://a.b/ c", false},
                      UrlCase{"https://a.b/\nc", false}, UrlCase{"httpsx://a.b", false}),
    // Two addresses differ only in a space and a line break: the index keeps names apart.
    [](const auto& info) {
        return testsupport::ParamName(info.param.url) + "_" + std::to_string(info.index);
    });

class BrowserTest : public ::testing::Test {
  protected:
    void TearDown() override {
        Browser::SetHeadless(false);
        Browser::ClearOpenedUrls();
        Browser::SetLauncher("");
    }
};

TEST_F(BrowserTest, HeadlessRecordsAndLogsInsteadOfLaunching) {
    Browser::SetHeadless(true);
    // A launcher that cannot start makes Open return false outside headless mode, so the successes
    // below show that it was not tried.
    Browser::SetLauncher("/nonexistent/launcher");
    LogCapture log;
    EXPECT_TRUE(Browser::Open("https://loopgrid.app/privacy"));
    EXPECT_TRUE(Browser::Open("mailto:hi@loopgrid.app"));
    EXPECT_FALSE(Browser::Open("file:///etc/shadow"));
    EXPECT_EQ(Browser::OpenedUrls(),
              (std::vector<std::string>{"https://loopgrid.app/privacy", "mailto:hi@loopgrid.app"}));
    EXPECT_TRUE(log.ContainsSubstring("https://loopgrid.app/privacy"));
    // The one error comes from the refused file address, which is also missing from the recorded
    // list.
    EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
}

TEST_F(BrowserTest, LauncherGetsTheAddressAsOneLiteralArgument) {
    testsupport::TempDir dir;
    auto script = dir / "launcher.sh";
    auto marker = dir / "pwned";
    {
        std::ofstream out(script);
        // The script writes its argument count and then each argument on its own line, into a file
        // named after itself with .out added.
        out << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.out\"\n";
    }
    chmod(script.c_str(), 0755);
    Browser::SetLauncher(script.string());
    // Shell syntax in an address stays text: nothing runs it.
    std::string url = "https://example.com/?q=$(touch${IFS}" + marker.string() + ")&x=`id`;a|b";
    // ${IFS} would become a space in a shell, since a literal space would have the address
    // refused. The marker file could appear only if something expanded the text and ran touch.
    ASSERT_TRUE(Browser::Open(url));
    // The launcher is a separate process; without this wait its output file might not be there
    // yet.
    Browser::WaitForLaunches();
    std::ifstream in(script.string() + ".out");
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_TRUE(Browser::OpenedUrls().empty());
}

TEST_F(BrowserTest, MissingLauncherIsAnErrorNotACrash) {
    Browser::SetLauncher("/nonexistent/xdg-open");
    LogCapture log;
    EXPECT_FALSE(Browser::Open("https://loopgrid.app"));
    EXPECT_TRUE(log.ContainsSubstring("Browser: cannot start /nonexistent/xdg-open"));
}

}  // namespace
