// The streaming WAV writer (--capture-audio) only ever writes a regular file: a FIFO would
// hang the app until some reader came, and neither it nor a device can take the header's
// final sizes. Either is refused at once, by name, and left as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "codec/WavFile.h"
#include "codec/WavStreamWriter.h"
#include "support/ParamName.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct TargetCase {
    const char* name;
    void (*make)(const fs::path& p);
    const char* message;  // "" = accepted
};

class WavStreamTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(WavStreamTarget, OnlyARegularFileIsWritten) {
    testsupport::TempDir dir;
    const fs::path p = dir / "capture.wav";
    GetParam().make(p);
    struct stat before {};
    ::lstat(p.c_str(), &before);
    const std::string message = GetParam().message;
    if (message.empty()) {
        {
            codec::WavStreamWriter writer(p.string(), 48000, 2);
            const float frames[4] = {0.5f, -0.5f, 0.25f, -0.25f};
            writer.WriteFloat(frames, 2);
            writer.Close();
        }
        EXPECT_EQ(codec::ReadWavFile(p.string()).samples.size(), 4u);
        return;
    }
    try {
        codec::WavStreamWriter writer(p.string(), 48000, 2);
        ADD_FAILURE() << "accepted " << p;
    } catch (const codec::WavError& e) {
        EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
    struct stat after {};
    ::lstat(p.c_str(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WavStreamTarget,
    ::testing::Values(
        TargetCase{"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
                   "not a regular file"},
        TargetCase{"a directory", [](const fs::path& p) { fs::create_directory(p); },
                   "Is a directory"},
        TargetCase{"an old capture",
                   [](const fs::path& p) { std::ofstream(p) << std::string(5000, 'x'); }, ""},
        TargetCase{"nothing yet", [](const fs::path&) {}, ""}),
    [](const auto& info) { return testsupport::ParamName(info.param.name); });

}  // namespace
