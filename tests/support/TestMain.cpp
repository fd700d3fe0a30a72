// Test entry point: every test runs on a virtual clock, with the test thread as the main
// thread and a private data directory.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/Log.h"
#include "core/MainLoop.h"

namespace {

class RuntimeReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { core::MainLoop::ResetForTests(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!getenv("LOOPGRID_TEST_VERBOSE"))
        core::Log::SetStderrEnabled(false);
    std::string dataDir =
        (std::filesystem::temp_directory_path() / ("loopgrid-testdata-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(dataDir);
    setenv("LOOPGRID_DATA_DIR", dataDir.c_str(), 1);
    ::testing::UnitTest::GetInstance()->listeners().Append(new RuntimeReset());
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    return rc;
}
