// The user's Music folder as xdg-user-dirs names it, and the folder dialog: zenity, else
// kdialog, each started with an argument vector (stand-ins on PATH written by the test).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/Browser.h"
#include "os/FolderChooser.h"
#include "os/UserDirs.h"
#include "support/EnvGuard.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class UserFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        env.Set("HOME", (dir.Path() / "home").string());
        env.Set("XDG_CONFIG_HOME", (dir.Path() / "config").string());
        fs::create_directories(dir.Path() / "config");
        fs::create_directories(dir.Path() / "home");
    }
    void WriteUserDirs(const std::string& text) {
        std::ofstream(dir.Path() / "config" / "user-dirs.dirs") << text;
    }
    // An executable `name` in bin/ that runs `script` (POSIX sh), bin/ first on PATH.
    void FakeTool(const std::string& name, const std::string& script) {
        const fs::path bin = dir.Path() / "bin";
        fs::create_directories(bin);
        // Opening the stream truncates an older script of the same name, so a test can call this
        // again to change what a tool does. The stream is a temporary and closes at the end of the
        // statement, before the script can be run.
        std::ofstream(bin / name) << "#!/bin/sh\n" << script << "\n";
        ::chmod((bin / name).c_str(), 0755);
        env.Set("PATH", bin.string() + ":/usr/bin:/bin");
    }
    std::string Home() const { return (dir.Path() / "home").string(); }

    testsupport::TempDir dir;
    testsupport::EnvGuard env;
};

}  // namespace

TEST_F(UserFolders, MusicFolderFollowsUserDirsElseHomeMusic) {
    struct Case {
        const char* what;
        const char* file;  // nullptr: no user-dirs.dirs
        std::string expected;
    };
    const std::string home = Home();
    // A value counts only when it is quoted, closed and either absolute or below $HOME; the rest
    // give Music under the home. The escaped case checks two steps at once: the backslashes before
    // the quotes go, and so does the final slash.
    const Case cases[] = {
        {"no file", nullptr, home + "/Music"},
        {"under home", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", home + "/Musik"},
        {"absolute, escaped quote", "XDG_MUSIC_DIR=\"/srv/a \\\"b\\\"/\"\n", "/srv/a \"b\""},
        {"the last one wins", "XDG_MUSIC_DIR=\"$HOME/A\"\nXDG_MUSIC_DIR=\"$HOME/B\"\n",
         home + "/B"},
        {"switched off (home itself)", "XDG_MUSIC_DIR=\"$HOME/\"\n", home + "/Music"},
        {"relative", "XDG_MUSIC_DIR=\"Music\"\n", home + "/Music"},
        {"unquoted, unterminated", "XDG_MUSIC_DIR=$HOME/X\nXDG_MUSIC_DIR=\"$HOME/Y\n",
         home + "/Music"},
        {"other folders only", "# a comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n",
         home + "/Music"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the previous case's text would still be there for a case that has no file.
        // fs::remove does not fail on a missing file, which the first pass relies on.
        fs::remove(dir.Path() / "config" / "user-dirs.dirs");
        if (c.file)
            WriteUserDirs(c.file);
        EXPECT_EQ(os::UserDirs::MusicDirectory(), c.expected);
    }
}

TEST_F(UserFolders, TheDialogsAnswerIsTakenAndItsArgumentsAreNeverShellSyntax) {
    // Reads the headless flag when it is constructed, so it must stand before the SetHeadless call
    // below; the destructor puts the flag back on every way out of the test.
    struct Restore {
        bool headless = os::Browser::IsHeadless();
        ~Restore() { os::Browser::SetHeadless(headless); }
    } restore;
    os::Browser::SetHeadless(false);
    // The space in the name shows that the printed line is taken whole, not cut at the first
    // blank.
    const fs::path picked = dir.Path() / "picked dir";
    fs::create_directories(picked);
    const fs::path args = dir.Path() / "args";
    // zenity prints the folder; its arguments are written one per line.
    FakeTool("zenity", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args.string() +
                           "'\nprintf '%s\\n' '" + picked.string() + "'");
    // If a shell ever read this title, the $(touch ...) part would create the file pwned, whose
    // absence is checked below.
    const std::string title = "Export $(touch " + (dir.Path() / "pwned").string() + ") `x`";
    os::FolderChooser::Result a = os::FolderChooser::Run(title, "/music; rm -rf /");
    EXPECT_TRUE(a.chosen);
    EXPECT_EQ(a.folder, picked.string());
    EXPECT_FALSE(fs::exists(dir.Path() / "pwned"));
    std::ifstream in(args);
    const std::string got((std::istreambuf_iterator<char>(in)), {});
    // One line per argument, so a title with spaces on a single line proves that it arrived as one
    // argument, and the text as a whole fixes the number and order of the arguments.
    EXPECT_EQ(
        got, "--file-selection\n--directory\n--title=" + title + "\n--filename=/music; rm -rf /\n");

    struct Case {
        const char* what;
        std::string script;
        bool cancelled;
    };
    // Exit code 1 without output is the user's own choice and carries no error; the other cases
    // must report one. The two echo scripts exit with 0, so there it is the printed path that is
    // refused.
    const Case cases[] = {
        {"cancelled", "exit 1", true},
        {"no display", "echo 'cannot open display' >&2; exit 255", false},
        {"not a folder", "echo /no/such/folder", false},
        {"relative", "echo picked", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTool("zenity", c.script);
        const os::FolderChooser::Result r = os::FolderChooser::Run("t", "/");
        EXPECT_FALSE(r.chosen);
        EXPECT_EQ(r.cancelled, c.cancelled);
        EXPECT_EQ(r.error.empty(), c.cancelled) << r.error;
    }
    // Without zenity, kdialog answers.
    fs::remove(dir.Path() / "bin" / "zenity");
    FakeTool("kdialog", "printf '%s\\n' '" + picked.string() + "'");
    a = os::FolderChooser::Run("t", "/");
    EXPECT_TRUE(a.chosen);
    EXPECT_EQ(a.folder, picked.string());
    // Neither: no dialog.
    fs::remove(dir.Path() / "bin" / "kdialog");
    EXPECT_FALSE(os::FolderChooser::Run("t", "/").chosen);
}
