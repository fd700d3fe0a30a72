// Two builds of the same recipes give the same bytes, and match the content of the build.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "PadkitTestUtil.h"
#include "support/TempDir.h"

namespace padkit_test {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::vector<uint8_t>> Tree(const fs::path& root) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).string()] = ReadFile(e.path());
    return files;
}

TEST(PadkitDeterminism, TwoBuildsGiveIdenticalBytes) {
    testsupport::TempDir dir;
    for (const char* name : {"a", "b"}) {
        std::string cmd = "'" + PadkitBinary().string() + "' build --quiet --out '" +
                          (dir / name).string() + "' --recipes '" + RecipesDir().string() + "'" +
                          (std::string(name) == "b" ? " --jobs 3" : "");
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    auto a = Tree(dir / "a"), b = Tree(dir / "b");
    ASSERT_GT(a.size(), 150u);
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [path, bytes] : a) {
        ASSERT_TRUE(b.count(path)) << path;
        EXPECT_TRUE(bytes == b.at(path)) << path << " differs between builds";
    }
    // The content the build made from the same recipes is the same too.
    auto built = Tree(ContentDir());
    for (const auto& [path, bytes] : a) {
        ASSERT_TRUE(built.count(path)) << path << " missing from " << ContentDir();
        EXPECT_TRUE(bytes == built.at(path)) << path << " differs from the built content";
    }
}

}  // namespace
}  // namespace padkit_test
