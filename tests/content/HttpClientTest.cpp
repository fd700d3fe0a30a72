/*
 * Runs the HTTP client against a local test server, a freed port and file URLs, and checks the
 * outcome, status, error text and body that come back. A test first gives a server path its
 * content and, where it wants a fault, a mode, and then sends the request. The blocking calls
 * return the finished result directly, while the asynchronous one needs the main thread to be
 * pumped before its task completes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "content/ContentFixture.h"
#include "core/Dispatcher.h"
#include "os/HttpClient.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace {

using contenttest::ContentFixture;
using testsupport::TestHttpServer;
using Mode = TestHttpServer::Mode;

// Short limits keep the stall case to about 0.6 s. No stall limit is set here, and the total
// time-out is what ends that case, so it is expected as Timeout.
os::HttpOptions ShortOptions() {
    os::HttpOptions o;
    o.connectTimeoutMs = 500;
    o.totalTimeoutMs = 600;
    return o;
}

TEST(HttpClient, OutcomesOfServerBehaviours) {
    TestHttpServer server;
    const auto body = ContentFixture::MakeBytes(20000, 7);
    const struct {
        const char* name;
        Mode mode;
        os::HttpOutcome outcome;
        // The status arrives before the body goes wrong, so a stalled or truncated transfer still
        // reports 200. The outcome, not the status, tells whether the body is complete.
        long status;
    } cases[] = {
        {"served", Mode::Serve, os::HttpOutcome::Ok, 200},
        {"404", Mode::NotFound, os::HttpOutcome::HttpError, 404},
        {"500", Mode::ServerError, os::HttpOutcome::HttpError, 500},
        {"stall", Mode::Stall, os::HttpOutcome::Timeout, 200},
        {"truncated", Mode::Truncate, os::HttpOutcome::Truncated, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the path, so "404" asks for /404 and no case sees the file or
        // mode of another on the shared server.
        const std::string path = std::string("/") + c.name;
        server.SetFile(path, body);
        server.SetMode(path, c.mode);
        os::HttpResponse r = os::HttpClient::GetBody(server.BaseUrl() + path, ShortOptions());
        EXPECT_EQ(r.result.outcome, c.outcome) << r.result.error;
        EXPECT_EQ(r.result.status, c.status);
        if (c.outcome == os::HttpOutcome::Ok) {
            EXPECT_EQ(r.body, body);
        } else {
            // A partial body is dropped: even the truncated case, which had a good status, hands
            // back nothing.
            EXPECT_TRUE(r.body.empty());
            EXPECT_FALSE(r.result.error.empty());
        }
    }
}

TEST(HttpClient, ErrorPagesNeverReachTheSink) {
    TestHttpServer server;
    server.SetFile("/x", ContentFixture::MakeBytes(100, 1));
    server.SetMode("/x", Mode::NotFound);
    // Adds up what the sink is given. A caller that writes the sink's data to disk relies on this
    // staying 0 for a 404.
    size_t received = 0;
    auto r =
        os::HttpClient::Get(server.BaseUrl() + "/x", ShortOptions(), [&](const uint8_t*, size_t n) {
            received += n;
            return true;
        });
    EXPECT_EQ(r.outcome, os::HttpOutcome::HttpError);
    EXPECT_EQ(received, 0u);
}

TEST(HttpClient, RefusedConnectionLimitsAndCancellation) {
    int port = 0;
    {
        // The port is read while this server lives. Its destructor runs at the closing brace, so
        // the request below finds nobody listening.
        TestHttpServer gone;
        port = gone.Port();
    }
    auto refused =
        os::HttpClient::GetBody("http://127.0.0.1:" + std::to_string(port) + "/x", ShortOptions());
    EXPECT_EQ(refused.result.outcome, os::HttpOutcome::ConnectFailed) << refused.result.error;

    // Started after the refused request, so it cannot be given the freed port while that request
    // needs it closed.
    TestHttpServer server;
    server.SetFile("/big", ContentFixture::MakeBytes(5000, 2));
    auto options = ShortOptions();
    // 5000 bytes against a limit of 4000 must end as TooLarge.
    options.maxBytes = 4000;
    auto big = os::HttpClient::GetBody(server.BaseUrl() + "/big", options);
    EXPECT_EQ(big.result.outcome, os::HttpOutcome::TooLarge);

    server.SetFile("/stall", ContentFixture::MakeBytes(5000, 3));
    server.SetMode("/stall", Mode::Stall);
    // The sink accepts everything and the last callback answers false, which asks the client to
    // stop. Default options are used, so the 600 ms limit cannot end the stalled request first.
    auto cancelled = os::HttpClient::Get(
        server.BaseUrl() + "/stall", os::HttpOptions{}, [](const uint8_t*, size_t) { return true; },
        [] { return false; });
    EXPECT_EQ(cancelled.outcome, os::HttpOutcome::Cancelled);

    auto badScheme = os::HttpClient::GetBody("ftp://127.0.0.1/x", ShortOptions());
    EXPECT_EQ(badScheme.result.outcome, os::HttpOutcome::BadUrl);
}

TEST(HttpClient, ReadsFileUrls) {
    testsupport::TempDir dir;
    const auto bytes = ContentFixture::MakeBytes(3000, 4);
    ContentFixture::WriteFile(dir / "a.bin", bytes);
    auto ok = os::HttpClient::GetBody("file://" + (dir / "a.bin").string(), ShortOptions());
    EXPECT_TRUE(ok.Ok()) << ok.result.error;
    EXPECT_EQ(ok.body, bytes);
    // This file was never written. A missing file has its own outcome, NotFound, unlike a 404 from
    // a server, which is HttpError.
    auto missing = os::HttpClient::GetBody("file://" + (dir / "b.bin").string(), ShortOptions());
    EXPECT_EQ(missing.result.outcome, os::HttpOutcome::NotFound);
}

TEST(HttpClient, GetAsyncCompletesOnTheMainThread) {
    TestHttpServer server;
    server.SetFile("/hello", ContentFixture::Text("{\"countryCode\":\"DE\"}"));
    auto task = os::HttpClient::GetAsync(server.BaseUrl() + "/hello", ShortOptions());
    // Atomic because the callback would write it from another thread if the completion ran in the
    // wrong place.
    std::atomic<bool> onMain{false};
    task.OnCompleted([&] { onMain = core::Dispatcher::Instance().IsMainThread(); });
    ASSERT_TRUE(contenttest::PumpUntilDone(task));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(task.Result().Ok());
    EXPECT_EQ(task.Result().BodyText(), "{\"countryCode\":\"DE\"}");
}

}  // namespace
