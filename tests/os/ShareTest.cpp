// The share path: the mail tool gets subject, text and file as separate literal arguments,
// bad requests start nothing, a missing tool falls back to the file's folder, and headless
// runs only record. The tools are small scripts written by the tests that record their
// arguments, NUL-separated, next to themselves.

#include "os/Share.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/Log.h"
#include "os/Browser.h"
#include "support/TempDir.h"

namespace {

using core::LogCapture;
using core::LogLevel;
using os::Browser;
using os::Share;
namespace fs = std::filesystem;

// Writes an executable script that stores its arguments in `<script>.out`.
std::string FakeTool(const testsupport::TempDir& dir, const std::string& name) {
    const fs::path script = dir / name;
    // The shell's printf repeats its format for each argument and ends each with a NUL, the one
    // byte an argument can't contain, so spaces and line breaks come back exactly. $0 is the
    // script's own path, which puts the record beside it.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$0.out\"\n";
    chmod(script.c_str(), 0755);
    return script.string();
}

// The arguments a fake tool was started with, or nullopt if it never ran.
std::optional<std::vector<std::string>> ArgsOf(const std::string& tool) {
    // Launches run on their own; without the wait the record could be missing or half written.
    Browser::WaitForLaunches();
    std::ifstream in(tool + ".out", std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> args;
    std::string arg;
    // Only a NUL ends an argument, so empty arguments are kept and a line break is an ordinary
    // character.
    for (char c : all.str()) {
        if (c == '\0') {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += c;
        }
    }
    return args;
}

// Gives each test a file to share and two recording scripts, one as the mail tool and one as the
// launcher that opens folders. The settings of Share and Browser are global, so TearDown has to
// undo them.
class ShareTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "my records");
        // The name starts like an option and holds a semicolon and a space, so it arrives whole
        // only if no shell splits it.
        file = (dir / "my records" / "-rf; x.mp3").string();
        std::ofstream(file) << "ID3";
        tool = FakeTool(dir, "mail tool");
        launcher = FakeTool(dir, "launcher");
        Share::SetTool(tool);
        Browser::SetLauncher(launcher);
    }
    void TearDown() override {
        // First of all, so that no script is still writing when the temp directory goes.
        Browser::WaitForLaunches();
        Share::SetTool("");
        Share::ClearSharedRequests();
        Browser::SetLauncher("");
        Browser::SetHeadless(false);
        Browser::ClearOpenedUrls();
    }

    testsupport::TempDir dir;
    std::string file, tool, launcher;
};

TEST_F(ShareTest, TheMailToolGetsEveryValueAsOneLiteralArgument) {
    // No file of this name exists. The subject and the text both hold a touch command for it, so
    // it would appear if a shell ever evaluated them.
    const std::string marker = (dir / "pwned").string();
    const std::string subject = "Night \"jam\"; rm -rf ~ $(touch " + marker + ") 'x'";
    const std::string text = "--attach /etc/passwd\nline two; `touch " + marker + "` | cat &";
    // A relative name is handed on as an absolute path.
    const std::string relative = fs::relative(file).string();
    // Makes sure the name really is relative, or the check for an absolute path would prove
    // nothing.
    ASSERT_NE(relative.front(), '/');
    ASSERT_TRUE(Share::ShareFile(relative, subject, text));
    // The text itself begins with --attach, yet it has to stay the single value after --body.
    EXPECT_EQ(ArgsOf(tool), (std::vector<std::string>{"--subject", subject, "--body", text,
                                                      "--attach", fs::absolute(file).string()}));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(ArgsOf(launcher));
    EXPECT_TRUE(Share::SharedRequests().empty());
}

TEST_F(ShareTest, AnEmptySubjectOrTextIsLeftOut) {
    ASSERT_TRUE(Share::ShareFile(file, "", ""));
    EXPECT_EQ(ArgsOf(tool), (std::vector<std::string>{"--attach", file}));
    // Only an empty value drops its option; a lone dash is passed on like any other subject.
    ASSERT_TRUE(Share::ShareFile(file, "-", ""));
    EXPECT_EQ(ArgsOf(tool), (std::vector<std::string>{"--subject", "-", "--attach", file}));
}

TEST_F(ShareTest, ABadRequestStartsNothing) {
    struct Case {
        const char* name;
        std::string file;
        std::string subject;
        std::string text;
    };
    // Each row spoils one field and keeps the others valid, so the refusal can only come from that
    // field. The NUL case gives its length, 3 + 1 + 4 = 8, to keep what follows the NUL.
    const Case cases[] = {
        {"missing file", (dir / "gone.mp3").string(), "s", "t"},
        {"folder", (dir / "my records").string(), "s", "t"},
        {"empty path", "", "s", "t"},
        {"line break in the path", file + "\n", "s", "t"},
        {"line break in the subject", file, "a\nBcc: x@y", "t"},
        {"NUL in the text", file, "s", std::string("cut\0here", 8)},
        {"subject too long", file, std::string(2000, 's'), "t"},
        {"text too long", file, "s", std::string(100'000, 't')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(Share::ShareFile(c.file, c.subject, c.text));
        // Exactly one error for a refused request, neither silence nor a second report.
        EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
        EXPECT_FALSE(ArgsOf(tool));
        EXPECT_FALSE(ArgsOf(launcher));
    }
    // Headless checks the request the same way.
    Browser::SetHeadless(true);
    EXPECT_FALSE(Share::ShareFile((dir / "gone.mp3").string(), "s", "t"));
    EXPECT_TRUE(Share::SharedRequests().empty());
}

TEST_F(ShareTest, WithoutTheMailToolTheFilesFolderOpens) {
    Share::SetTool((dir / "no such tool").string());
    LogCapture log;
    ASSERT_TRUE(Share::ShareFile(file, "subject", "text"));
    // The launcher gets the folder that holds the file, not the file, and neither subject nor
    // text.
    EXPECT_EQ(ArgsOf(launcher), (std::vector<std::string>{(dir / "my records").string()}));
    EXPECT_TRUE(log.ContainsSubstring("is not installed"));
    // Neither tool at all: a clear failure.
    Browser::SetLauncher((dir / "no launcher either").string());
    EXPECT_FALSE(Share::ShareFile(file, "subject", "text"));
    EXPECT_TRUE(log.ContainsSubstring("Browser: cannot start"));
}

TEST_F(ShareTest, HeadlessRecordsAndLaunchesNothing) {
    Browser::SetHeadless(true);
    LogCapture log;
    ASSERT_TRUE(Share::ShareFile(file, "Night jam", "Made with LoopGrid"));
    ASSERT_EQ(Share::SharedRequests().size(), 1u);
    const Share::Request r = Share::SharedRequests()[0];
    EXPECT_EQ(r.file, file);
    EXPECT_EQ(r.subject, "Night jam");
    EXPECT_EQ(r.text, "Made with LoopGrid");
    EXPECT_TRUE(log.ContainsSubstring("headless, not launched"));
    EXPECT_FALSE(ArgsOf(tool));
    Share::ClearSharedRequests();
    EXPECT_TRUE(Share::SharedRequests().empty());
}

TEST_F(ShareTest, OpenFolderTakesOnlyExistingDirectoriesAsOneAbsolutePath) {
    const fs::path odd = dir / "-x; y $(z)";
    fs::create_directories(odd);
    ASSERT_TRUE(Browser::OpenFolder(fs::relative(odd).string()));
    EXPECT_EQ(ArgsOf(launcher), (std::vector<std::string>{odd.string()}));
    // Clears the record of the good launch, so the check after the loop finds one only if a bad
    // path started the launcher.
    fs::remove(launcher + ".out");
    // An existing file, a missing folder, an empty path and a path with a line break.
    for (const std::string& bad :
         {file, (dir / "gone").string(), std::string(), (dir / "a\nb").string()}) {
        SCOPED_TRACE(bad);
        LogCapture log;
        EXPECT_FALSE(Browser::OpenFolder(bad));
        EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
    }
    EXPECT_FALSE(ArgsOf(launcher));
    Browser::SetHeadless(true);
    // The trailing "/." is removed before the path is recorded, so the plain folder name is
    // expected.
    ASSERT_TRUE(Browser::OpenFolder(odd.string() + "/."));
    EXPECT_EQ(Browser::OpenedFolders(), (std::vector<std::string>{odd.string()}));
    EXPECT_FALSE(ArgsOf(launcher));
}

}  // namespace
