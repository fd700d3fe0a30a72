// Test entry point: every test runs on a virtual clock, with the test thread as the main
// thread and a private data directory, and starts from a clean process: the workers have
// finished the previous test's jobs, and the process-wide state of the layers it used
// (input and its key event, the service locator, ...) is cleared, so tests can run in any
// order in one process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/Log.h"
#include "core/MainLoop.h"
#include "core/TestResets.h"
#include "core/WorkerPool.h"

namespace {

class RuntimeReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        core::MainLoop::ResetForTests();
        core::TestResets::RunAll();
        // Whatever the resets released may have posted work of its own.
        core::MainLoop::ResetForTests();
    }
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
    // The static destructors run next: the last test's background jobs end first.
    core::WorkerPool::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    return rc;
}
