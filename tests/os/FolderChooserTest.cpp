// The desktop's folder chooser as the app runs it: found on PATH, started without a shell,
// its answer read from its output. A stand-in script named zenity (or kdialog) plays the
// chooser.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "os/FolderChooser.h"
#include "support/EnvGuard.h"
#include "support/ParamName.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct ChooserCase {
    std::string name;
    std::string program;  // zenity or kdialog
    std::string script;   // the stand-in's body; $CHOSEN is an existing folder
    bool chosen;
    std::string error;  // in Result::error
};

class FolderChooserRuns : public testing::TestWithParam<ChooserCase> {};

TEST_P(FolderChooserRuns, TakesOnlyAnExistingFolder) {
    const ChooserCase& c = GetParam();
    testsupport::TempDir dir;
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "My Sounds");
    const fs::path program = dir / "bin" / c.program;
    std::ofstream(program) << "#!/bin/sh\nCHOSEN='" << (dir / "My Sounds").string() << "'\n"
                           << c.script << "\n";
    ::chmod(program.c_str(), 0755);
    testsupport::EnvGuard env;
    env.Set("PATH", (dir / "bin").string());

    const std::vector<std::string> command = os::FolderChooser::Command("Pick");
    ASSERT_FALSE(command.empty());
    EXPECT_EQ(command[0], program.string());
    const os::FolderChooser::Result r = os::FolderChooser::Run("Pick");
    EXPECT_EQ(r.chosen, c.chosen);
    EXPECT_EQ(r.folder, c.chosen ? (dir / "My Sounds").string() : "");
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    if (c.error.empty()) {
        EXPECT_EQ(r.error, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Os, FolderChooserRuns,
    testing::Values(
        ChooserCase{"zenity chosen", "zenity", "echo \"$CHOSEN\"", true, ""},
        // The arguments arrive as given, one by one.
        ChooserCase{"kdialog chosen", "kdialog",
                    "[ \"$1\" = --getexistingdirectory ] && [ \"$4\" = Pick ] && echo \"$CHOSEN\"",
                    true, ""},
        ChooserCase{"cancelled", "zenity", "exit 1", false, ""},
        ChooserCase{"no such folder", "zenity", "echo /no/such/folder", false,
                    "the folder chooser gave no folder"},
        ChooserCase{"relative path", "zenity", "echo sounds", false,
                    "the folder chooser gave no folder"}),
    [](const auto& info) { return testsupport::ParamName(info.param.name); });

TEST(FolderChooser, WithoutAChooserOnPathThereIsNone) {
    testsupport::TempDir dir;
    testsupport::EnvGuard env;
    env.Set("PATH", dir.Str());
    EXPECT_TRUE(os::FolderChooser::Command("Pick").empty());
    const os::FolderChooser::Result r = os::FolderChooser::Run("Pick");
    EXPECT_FALSE(r.chosen);
    EXPECT_EQ(r.error, "neither zenity nor kdialog is installed");
}

}  // namespace
