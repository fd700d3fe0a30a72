// A build of the recipes gives the same bytes as the content the build step made.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <thread>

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

// The build step made <build>/content from the same recipes with one thread per core; a
// second build with another number of threads must give the same bytes, file for file.
TEST(PadkitDeterminism, ABuildWithOtherThreadsGivesTheBuiltContentsBytes) {
    auto built = Tree(ContentDir());
    ASSERT_GT(built.size(), 150u) << "no built content in " << ContentDir();
    testsupport::TempDir dir;
    const int jobs = std::thread::hardware_concurrency() == 3 ? 2 : 3;
    const std::string cmd = "'" + PadkitBinary().string() + "' build --quiet --out '" +
                            (dir / "again").string() + "' --recipes '" + RecipesDir().string() +
                            "' --jobs " + std::to_string(jobs);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto again = Tree(dir / "again");
    ASSERT_EQ(again.size(), built.size());
    for (const auto& [path, bytes] : again) {
        ASSERT_TRUE(built.count(path)) << path << " missing from " << ContentDir();
        EXPECT_TRUE(bytes == built.at(path)) << path << " differs from the built content";
    }
}

}  // namespace
}  // namespace padkit_test
