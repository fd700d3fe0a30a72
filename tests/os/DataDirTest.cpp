/*
 * Pins down where the data directory is. A variable naming it outright comes first, then the XDG
 * one, then the home directory, and an override set from code beats what the environment gives.
 * The parameterised test points all three variables into a fresh temp directory before it asks,
 * and both tests of the lookup also check that the directory now exists.
 */
#include "os/DataDir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

#include "support/EnvGuard.h"
#include "support/TempDir.h"

namespace {

using testsupport::EnvGuard;

struct DirCase {
    const char* name;
    std::optional<std::string> dataDir, xdg, home;
    std::string expected;  // relative to the test's temp dir
};

class DataDirResolution : public ::testing::TestWithParam<DirCase> {};

TEST_P(DataDirResolution, FollowsTheEnvironmentInOrder) {
    testsupport::TempDir tmp;
    // Passes nullopt and "" through untouched, so a case can have a variable missing or present
    // but empty; "xdg" becomes the full path of xdg under the temp directory.
    auto in = [&](const std::optional<std::string>& v) -> std::optional<std::string> {
        if (!v || v->empty())
            return v;
        return (tmp / *v).string();
    };
    EnvGuard env;
    env.Set("LOOPGRID_DATA_DIR", in(GetParam().dataDir));
    env.Set("XDG_DATA_HOME", in(GetParam().xdg));
    env.Set("HOME", in(GetParam().home));
    auto expected = tmp / GetParam().expected;
    EXPECT_EQ(os::DataDir(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));  // created on demand
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataDirResolution,
    ::testing::Values(DirCase{"Explicit", "explicit", "xdg", "home", "explicit"},
                      DirCase{"Xdg", std::nullopt, "xdg", "home", "xdg/loopgrid"},
                      DirCase{"EmptyExplicitIsUnset", "", "xdg", "home", "xdg/loopgrid"},
                      DirCase{"Home", std::nullopt, std::nullopt, "home",
                              "home/.local/share/loopgrid"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataDir, OverrideWinsUntilCleared) {
    testsupport::TempDir tmp;
    // Taken first, so the last check holds whatever the environment of this run gives.
    auto before = os::DataDir();
    os::SetDataDirOverride(tmp / "override");
    EXPECT_EQ(os::DataDir(), tmp / "override");
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "override"));
    // An empty path clears the override.
    os::SetDataDirOverride({});
    EXPECT_EQ(os::DataDir(), before);
}

TEST(DataDir, ExecutableDirHoldsThisTestBinary) {
    EXPECT_TRUE(std::filesystem::exists(os::ExecutableDir() / "os_tests"));
}

}  // namespace
