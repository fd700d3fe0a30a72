// The writer of a take's lossless tracks: what it writes reads back (float WAV bit for bit,
// FLAC within 24-bit rounding), every file the same length; a file appears under its own
// name only once complete; abandoned or failed, nothing is left.

#include "codec/StemFileWriter.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Paths(const fs::path& dir, const char* ext, int tracks) {
    std::vector<std::string> p;
    for (int t = 0; t < tracks; ++t)
        p.push_back((dir / ("t" + std::to_string(t) + ext)).string());
    return p;
}

// Track t holds a sine of its own; `frames` frames in blocks of 512, waiting for room.
void Feed(codec::StemFileWriter& w, int tracks, size_t frames) {
    std::vector<std::vector<float>> blocks(static_cast<size_t>(tracks),
                                           std::vector<float>(2 * 512));
    std::vector<const float*> pointers;
    for (auto& b : blocks)
        pointers.push_back(b.data());
    for (size_t at = 0; at < frames; at += 512) {
        for (int t = 0; t < tracks; ++t)
            for (size_t i = 0; i < 512; ++i) {
                const double x = std::sin(0.001 * (t + 1) * static_cast<double>(at + i));
                blocks[t][2 * i] = static_cast<float>(0.8 * x);
                blocks[t][2 * i + 1] = static_cast<float>(-0.4 * x);
            }
        // Faster than real time: wait for room, as an offline render does.
        while (w.FreeFrames() < 512 && !w.Failed())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(w.Write(pointers.data(), 512));
    }
}

std::vector<float> Read(const std::string& path, SF_INFO* info) {
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, info);
    EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!f)
        return {};
    std::vector<float> s(static_cast<size_t>(info->frames) * info->channels);
    sf_readf_float(f, s.data(), info->frames);
    sf_close(f);
    return s;
}

}  // namespace

TEST(StemFileWriter, WhatIsWrittenReadsBackInEveryFormat) {
    struct Case {
        codec::StemFormat format;
        int sndfileFormat;
        double tolerance;
    };
    for (const Case c :
         {Case{codec::StemFormat::WavFloat, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0},
          Case{codec::StemFormat::Flac24, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2.0 / (1 << 23)}}) {
        SCOPED_TRACE(codec::StemExtension(c.format));
        testsupport::TempDir dir;
        const auto paths = Paths(dir.Path(), codec::StemExtension(c.format), 3);
        codec::StemFileWriter w(paths, 48000, c.format, 0.1);  // a small queue: it fills
        Feed(w, 3, 48000);
        for (const auto& p : paths)
            EXPECT_FALSE(fs::exists(p)) << "not before the take is complete";
        w.Finish();
        w.Finish();  // once is enough
        EXPECT_EQ(w.FramesWritten(), 48128u);
        for (int t = 0; t < 3; ++t) {
            SF_INFO info{};
            const std::vector<float> s = Read(paths[t], &info);
            EXPECT_FALSE(fs::exists(paths[t] + ".part"));
            EXPECT_EQ(info.format, c.sndfileFormat);
            EXPECT_EQ(info.samplerate, 48000);
            ASSERT_EQ(info.channels, 2);
            ASSERT_EQ(info.frames, 48128);
            double worst = 0;
            for (size_t i = 0; i < 48128; ++i) {
                const double x = std::sin(0.001 * (t + 1) * static_cast<double>(i));
                worst = std::max<double>(worst, std::fabs(s[2 * i] - static_cast<float>(0.8 * x)));
                worst =
                    std::max<double>(worst, std::fabs(s[2 * i + 1] - static_cast<float>(-0.4 * x)));
            }
            EXPECT_LE(worst, c.tolerance) << "track " << t;
        }
        const float* none[3] = {nullptr, nullptr, nullptr};
        EXPECT_FALSE(w.Write(none, 1)) << "a finished writer takes nothing";
    }
}

TEST(StemFileWriter, AnAbandonedOrFailedTakeLeavesNothing) {
    testsupport::TempDir dir;
    {
        const auto paths = Paths(dir.Path(), ".flac", 2);
        codec::StemFileWriter w(paths, 48000, codec::StemFormat::Flac24);
        Feed(w, 2, 9600);
        w.Abandon();
        EXPECT_THROW(w.Finish(), codec::StemWriteError);
    }
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    // A track that cannot be created: the writer fails, says why, and removes the others.
    auto paths = Paths(dir.Path(), ".flac", 2);
    paths.push_back((dir.Path() / "gone" / "t2.flac").string());
    codec::StemFileWriter w(paths, 48000, codec::StemFormat::Flac24);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!w.Failed() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(w.Failed());
    EXPECT_NE(w.FailureText().find("gone/t2.flac.part: No such file or directory"),
              std::string::npos)
        << w.FailureText();
    const float* none[3] = {nullptr, nullptr, nullptr};
    EXPECT_FALSE(w.Write(none, 1));
    EXPECT_THROW(w.Finish(), codec::StemWriteError);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    // More than the queue holds at once: the files are given up, not written with a gap.
    {
        const auto two = Paths(dir.Path(), ".wav", 2);
        codec::StemFileWriter slow(two, 48000, codec::StemFormat::WavFloat, 0.1);
        const std::vector<float> big(2 * 8193, 0.25f);
        const float* tracks[2] = {big.data(), big.data()};
        EXPECT_FALSE(slow.Write(tracks, 8193));
        EXPECT_FALSE(slow.Write(tracks, 1)) << "nothing after the gap";
        EXPECT_THROW(slow.Finish(), codec::StemWriteError);
        EXPECT_NE(slow.FailureText().find("could not keep up"), std::string::npos)
            << slow.FailureText();
    }
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    EXPECT_THROW(codec::StemFileWriter({}, 48000, codec::StemFormat::Flac24),
                 codec::StemWriteError);
    EXPECT_THROW(codec::StemFileWriter(paths, 0, codec::StemFormat::Flac24), codec::StemWriteError);
}
