// A label load against misbehaving servers, in virtual time where the loader's own timers
// rule (retry pauses, back-off, the deadline): what it ends with, how many requests it
// makes, and that its progress only moves when bytes arrive.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "content/Addressables.h"
#include "content/ContentError.h"
#include "content/ContentFixture.h"
#include "content/RemoteStorage.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace {

using content::OperationStatus;
using contenttest::ContentFixture;
using contenttest::Pump;
using testsupport::TestHttpServer;
using Mode = TestHttpServer::Mode;

constexpr int kAssets = 6;

class DownloadFaults : public ::testing::Test {
  protected:
    DownloadFaults() : fixture(dir.Path()) {
        for (int i = 0; i < kAssets; ++i) {
            samples.push_back(ContentFixture::MakeBytes(3000 + 100 * i, 40 + i));
            const std::string path = "kit/0" + std::to_string(i) + ".ogg";
            paths.push_back("/base/" + path);
            fixture.AddRemote("kit/0" + std::to_string(i), {"kit"}, path, samples[i]);
            server.SetFile(paths.back(), samples[i]);
        }
        fixture.WriteCatalog();
        config = fixture.Config(server.BaseUrl() + "/base");
        config.maxConcurrentDownloads = 2;
        config.connectTimeoutMs = 2000;
        config.totalTimeoutMs = 30000;  // never the reason here
        config.stallTimeoutMs = 300;
        config.minBytesPerSecond = 512;
        config.maxAttempts = 3;
        config.retryBaseDelayMs = 400;
        config.retryMaxDelayMs = 5000;
        config.failedBackoffMs = 2000;
        config.failedBackoffMaxMs = 60000;
    }

    std::unique_ptr<content::Addressables> Connected() {
        auto loader = std::make_unique<content::Addressables>(config);
        content::RemoteStorage(config).Connect(*loader);
        return loader;
    }
    void SetAll(Mode mode) {
        for (const auto& p : paths)
            server.SetMode(p, mode);
    }
    static double Now() { return core::FrameClock::Instance().TimeSinceStart(); }
    // Runs frames until the frame clock has advanced by seconds.
    static void Advance(double seconds) {
        const double until = Now() + seconds;
        ASSERT_TRUE(Pump([&] { return Now() >= until; }));
    }

    testsupport::TempDir dir;
    ContentFixture fixture;
    TestHttpServer server;
    content::AddressableConfig config;
    std::vector<std::vector<uint8_t>> samples;
    std::vector<std::string> paths;
};

TEST_F(DownloadFaults, ServerBehavioursEndTheLoadWithFewRequests) {
    int refusedPort = 0;
    {
        TestHttpServer gone;
        refusedPort = gone.Port();
    }
    const struct {
        const char* name;
        Mode mode;
        std::vector<int> statuses;  // per path; empty: the mode alone
        bool refused;
        OperationStatus status;
        const char* reason;
        int maxRequests;    // at most (all paths together)
        int minRequests;    // at least
        double minVirtual;  // the load took at least this much virtual time (retry pauses)
    } cases[] = {
        {"served", Mode::Serve, {}, false, OperationStatus::Succeeded, "", kAssets, kAssets, 0},
        // Permanent: the two running downloads fail, the four queued are never asked.
        {"404", Mode::Serve, {404}, false, OperationStatus::Failed, "HTTP status 404", 2, 1, 0},
        // Passing failures are retried after a pause: every asset twice.
        {"500 then 200",
         Mode::Serve,
         {500, 200},
         false,
         OperationStatus::Succeeded,
         "",
         2 * kAssets,
         2 * kAssets,
         0.3},
        {"503 for ever",
         Mode::Serve,
         {503},
         false,
         OperationStatus::Failed,
         "HTTP status 503 from",
         6,
         3,
         0.3 + 0.6},
        // A silent server: three attempts of the first two assets, nothing of the rest.
        {"silent after headers",
         Mode::HeadersOnly,
         {},
         false,
         OperationStatus::Failed,
         "stalled fetching",
         6,
         3,
         0.3 + 0.6},
        {"stalls mid-body",
         Mode::Stall,
         {},
         false,
         OperationStatus::Failed,
         "stalled fetching",
         6,
         3,
         0.3 + 0.6},
        {"refused",
         Mode::Serve,
         {},
         true,
         OperationStatus::Failed,
         "cannot connect to",
         0,
         0,
         0.3 + 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(fixture.CacheDir());
        SetAll(c.mode);
        for (const auto& p : paths)
            server.SetStatusSequence(p, c.statuses);
        auto saved = config;
        if (c.refused)
            config.remoteBase = "http://127.0.0.1:" + std::to_string(refusedPort) + "/base";
        auto loader = Connected();
        config = saved;
        const int before = server.TotalRequests();
        const double start = Now();
        core::LogCapture log;
        auto op = loader->LoadLabel("kit");
        // While no byte has arrived, the progress stays where it is.
        // Bytes arrive on workers between any two reads, so each reading of the progress is
        // bracketed by the byte count before and after it: when no byte came from before the
        // last reading to after this one, both saw the same bytes and the bar must not move.
        float lastSeen = 0;
        bool movedWithoutBytes = false;
        uint64_t lastBytesBefore = 0;
        ASSERT_TRUE(Pump([&] {
            const uint64_t bytesBefore = op->ReceivedBytes();
            const float p = op->PercentComplete();
            const uint64_t bytesAfter = op->ReceivedBytes();
            // (Success itself lifts it from 0.999 to 1.)
            movedWithoutBytes |= p > lastSeen && bytesAfter == lastBytesBefore && !op->IsDone();
            lastSeen = p;
            lastBytesBefore = bytesBefore;
            return op->IsDone();
        }));
        const int requests = server.TotalRequests() - before;
        EXPECT_EQ(op->Status(), c.status) << op->Error();
        EXPECT_NE(op->Error().find(c.reason), std::string::npos) << op->Error();
        EXPECT_LE(requests, c.maxRequests);
        EXPECT_GE(requests, c.minRequests);
        EXPECT_GE(Now() - start, c.minVirtual);
        EXPECT_FALSE(movedWithoutBytes);
        if (c.status == OperationStatus::Succeeded) {
            EXPECT_EQ(op->PercentComplete(), 1.0f);
            for (int i = 0; i < kAssets; ++i)
                EXPECT_EQ(*op->Asset("kit/0" + std::to_string(i)), samples[i]);
        } else {
            EXPECT_LT(op->PercentComplete(), 1.0f);
            int labelLines = 0;
            for (const auto& line : log.Texts(core::LogLevel::Error))
                labelLines += line.starts_with("cannot load label \"kit\": ");
            EXPECT_EQ(labelLines, 1);
        }
    }
}

TEST_F(DownloadFaults, AFailedAssetIsNotAskedForAgainUntilItsBackoffHasPassed) {
    for (const auto& p : paths)
        server.SetStatusSequence(p, {404});
    config.maxConcurrentDownloads = 1;  // only the first asset is asked for
    auto loader = Connected();
    auto first = loader->LoadLabel("kit");
    ASSERT_TRUE(Pump([&] { return first->IsDone(); }));
    const int afterFirst = server.TotalRequests();
    ASSERT_EQ(afterFirst, 1);

    // At once again: refused without a request, with the reason and the wait.
    auto again = loader->LoadLabel("kit");
    ASSERT_TRUE(Pump([&] { return again->IsDone(); }));
    EXPECT_EQ(again->Status(), OperationStatus::Failed);
    EXPECT_NE(again->Error().find("HTTP status 404"), std::string::npos) << again->Error();
    EXPECT_NE(again->Error().find("not asked again for"), std::string::npos) << again->Error();
    EXPECT_EQ(server.TotalRequests(), afterFirst);
    auto single = loader->LoadBytes("kit/00");
    ASSERT_TRUE(Pump([&] { return single.IsDone(); }));
    EXPECT_TRUE(single.IsFailed());
    EXPECT_EQ(server.TotalRequests(), afterFirst);

    // The first back-off is 2 s (+-25%); the server is fixed meanwhile.
    Advance(2.6);
    for (const auto& p : paths)
        server.SetStatusSequence(p, {200});
    auto later = loader->LoadLabel("kit");
    ASSERT_TRUE(Pump([&] { return later->IsDone(); }));
    EXPECT_EQ(later->Status(), OperationStatus::Succeeded) << later->Error();
}

TEST_F(DownloadFaults, BackoffGrowsWithEachFailureUpToItsCap) {
    for (const auto& p : paths)
        server.SetStatusSequence(p, {404});
    // One download at a time: each load asks for the first asset only.
    config.maxConcurrentDownloads = 1;
    config.failedBackoffMaxMs = 9000;
    auto loader = Connected();
    auto load = [&] {
        const int before = server.TotalRequests();
        auto op = loader->LoadLabel("kit");
        EXPECT_TRUE(Pump([&] { return op->IsDone(); }));
        EXPECT_EQ(op->Status(), OperationStatus::Failed);
        return server.TotalRequests() - before;
    };
    ASSERT_EQ(load(), 1);
    // After failure n the asset waits 2 s * 2^(n-1), at most 9 s, each +-25%: a load
    // before three quarters of that makes no request, one after five quarters does.
    for (double expected : {2.0, 4.0, 8.0, 9.0, 9.0}) {
        SCOPED_TRACE(expected);
        const double failedAt = Now();
        Advance(expected * 0.74);
        EXPECT_EQ(load(), 0) << "still backing off";
        Advance(failedAt + expected * 1.26 - Now());
        EXPECT_EQ(load(), 1) << "the back-off has passed";
    }
}

TEST_F(DownloadFaults, TheDeadlineStopsALoadThatHangs) {
    // Half of each body, then nothing until the gate opens (never): with no stall check
    // only the deadline can end the load.
    config.stallTimeoutMs = 0;
    config.labelDeadlineMs = 300;
    SetAll(Mode::Gated);
    core::LogCapture log;
    auto loader = Connected();
    const double start = Now();
    const auto realStart = std::chrono::steady_clock::now();
    auto op = loader->LoadLabel("kit");
    ASSERT_TRUE(Pump([&] { return op->IsDone(); }));
    EXPECT_EQ(op->Status(), OperationStatus::Failed);
    EXPECT_NE(op->Error().find("did not finish within 0.3 s"), std::string::npos) << op->Error();
    // Both clocks ran for the deadline: the frame clock alone may race ahead of the
    // transfers it is meant to bound.
    EXPECT_GE(Now() - start, 0.3);
    EXPECT_GE(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(300));
    // Only the two running downloads were ever asked for; the queue was dropped.
    EXPECT_LE(server.TotalRequests(), 2);
    EXPECT_LT(op->PercentComplete(), 1.0f);
    for (const auto& f : fixture.CacheFiles())
        EXPECT_FALSE(f.ends_with(".part")) << f;
}

TEST_F(DownloadFaults, ASingleLoadKeepsADownloadThatTheLabelGaveUpOn) {
    // Asset 1 fails for good while asset 0, which a LoadBytes wants too, is held half-way.
    server.SetStatusSequence(paths[1], {404});
    server.SetMode(paths[0], Mode::Gated);
    config.stallTimeoutMs = 0;
    auto loader = Connected();
    auto op = loader->LoadLabel("kit");
    auto single = loader->LoadBytes("kit/00");
    ASSERT_TRUE(Pump([&] { return op->IsDone(); }));
    EXPECT_EQ(op->Status(), OperationStatus::Failed);
    EXPECT_FALSE(single.IsDone()) << "still downloading for the single load";
    server.OpenGate();
    ASSERT_TRUE(Pump([&] { return single.IsDone(); }));
    ASSERT_TRUE(single.IsSucceeded());
    EXPECT_EQ(*single.Result(), samples[0]);
}

TEST_F(DownloadFaults, KeysAndLabelsFromOutsideAreQuotedShortAndPrintable) {
    std::string junk(1 << 20, 'k');
    for (size_t i = 0; i < junk.size(); i += 7)
        junk[i] = static_cast<char>(i & 0xff);
    auto loader = Connected();
    core::LogCapture log;
    auto bytes = loader->LoadBytes(junk);
    auto op = loader->LoadLabel(junk);
    ASSERT_TRUE(Pump([&] { return bytes.IsDone() && op->IsDone(); }));
    EXPECT_TRUE(bytes.IsFailed());
    EXPECT_EQ(op->Status(), OperationStatus::Failed);
    const auto lines = log.Texts(core::LogLevel::Error);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_LT(line.size(), 300u);
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char ch) {
            return ch >= 0x20 && ch < 0x7f;
        })) << line;
        EXPECT_NE(line.find("(1048576 bytes)"), std::string::npos) << line;
    }
}

}  // namespace
