// The HTTP client against servers that misbehave: each behaviour ends with the outcome
// that names it, in about the stall time rather than the whole time-out, with one request,
// and with progress reports only for bytes that really arrived.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "content/ContentFixture.h"
#include "os/HttpClient.h"
#include "os/LogText.h"
#include "support/TestHttpServer.h"

namespace {

using contenttest::ContentFixture;
using testsupport::TestHttpServer;
using Mode = TestHttpServer::Mode;

// Sends one request per table row to the same server and compares the outcome, the duration, the
// number of requests and the progress reports. The progress checks fall into three groups: a
// complete body, part of a body, and none at all.
TEST(HttpFaults, EachServerBehaviourEndsWithItsOutcomeQuickly) {
    TestHttpServer server;
    server.SetDripInterval(20);  // 50 bytes a second, far below the limit below
    int refusedPort = 0;
    {
        // Lends its port number to the refused case and is gone before the first request.
        TestHttpServer gone;
        refusedPort = gone.Port();
    }
    const auto body = ContentFixture::MakeBytes(6000, 5);
    const struct {
        const char* name;
        Mode mode;
        // 0 sets no limit: the served case receives all 6000 bytes with it.
        uint64_t maxBytes;
        os::HttpOutcome outcome;
        // The expected IsTransient(). Stalls, a 500, a cut-off body and a refused connection count
        // as transient; a 404 and a body over the limit do not.
        bool transient;
        bool someBytes;  // progress reports some, but not all, of the body
    } cases[] = {
        {"served", Mode::Serve, 0, os::HttpOutcome::Ok, false, false},
        {"silent", Mode::Silent, 0, os::HttpOutcome::Stalled, true, false},
        {"silent after headers", Mode::HeadersOnly, 0, os::HttpOutcome::Stalled, true, false},
        {"stalls mid-body", Mode::Stall, 0, os::HttpOutcome::Stalled, true, true},
        {"drips", Mode::Drip, 0, os::HttpOutcome::Stalled, true, true},
        {"404", Mode::NotFound, 0, os::HttpOutcome::HttpError, false, false},
        {"500", Mode::ServerError, 0, os::HttpOutcome::HttpError, true, false},
        {"truncated", Mode::Truncate, 0, os::HttpOutcome::Truncated, true, true},
        {"larger than the limit", Mode::Serve, 4000, os::HttpOutcome::TooLarge, false, false},
        {"refused", Mode::Serve, 0, os::HttpOutcome::ConnectFailed, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "/" + std::string(c.name);
        // A raw space is not allowed in a URL, so "silent after headers" becomes
        // /silent-after-headers.
        std::replace(path.begin(), path.end(), ' ', '-');
        server.SetFile(path, body);
        server.SetMode(path, c.mode);
        // The refused case is recognised by its expected outcome and goes to the closed port. The
        // file set for it above is not requested.
        const std::string url = c.outcome == os::HttpOutcome::ConnectFailed
                                    ? "http://127.0.0.1:" + std::to_string(refusedPort) + "/x"
                                    : server.BaseUrl() + path;
        // The progress callback and the checks below take the same lock, so reports may come from
        // another thread. Both objects outlive the blocking call that uses them by reference.
        std::mutex m;
        std::vector<std::pair<uint64_t, uint64_t>> reports;
        os::HttpOptions options;
        options.connectTimeoutMs = 2000;
        options.totalTimeoutMs = 30000;  // never the reason here
        // 300 ms against a total of 30 s, so a silent server ends as Stalled and not as Timeout.
        options.stallTimeoutMs = 300;
        // The drip of 50 bytes a second stays below this, so that case counts as stalled although
        // bytes keep arriving.
        options.minBytesPerSecond = 512;
        options.maxBytes = c.maxBytes;
        options.progress = [&](uint64_t received, uint64_t expected) {
            std::lock_guard lock(m);
            reports.emplace_back(received, expected);
        };
        // Taken before the call, so the difference is what this one GetBody sent. A difference of
        // 1 shows that the client does not retry by itself, even after a transient outcome.
        const int before = server.RequestCount(path);
        const auto start = std::chrono::steady_clock::now();
        os::HttpResponse r = os::HttpClient::GetBody(url, options);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.result.outcome, c.outcome) << r.result.error;
        EXPECT_EQ(r.result.IsTransient(), c.transient);
        // A generous bound: the stall check ends these within a second or two, where the
        // time-out would have taken 30 s.
        EXPECT_LT(took, std::chrono::seconds(10));
        // A refused request does not reach this server, so there is no count to compare.
        if (c.outcome != os::HttpOutcome::ConnectFailed) {
            EXPECT_EQ(server.RequestCount(path) - before, 1);
        }
        std::lock_guard lock(m);
        // Received counts must rise strictly, so a repeated total fails. Starting at 1 lets the
        // loop pass over an empty list or a single report.
        for (size_t i = 1; i < reports.size(); ++i)
            EXPECT_LT(reports[i - 1].first, reports[i].first) << "only new bytes are reported";
        if (c.outcome == os::HttpOutcome::Ok) {
            ASSERT_FALSE(reports.empty());
            EXPECT_EQ(reports.back(), std::make_pair(uint64_t{6000}, uint64_t{6000}));
        } else if (c.someBytes) {
            ASSERT_FALSE(reports.empty());
            // The last report shows fewer than 6000 bytes received but still names 6000 as
            // expected, which is how a caller can tell how much is missing.
            EXPECT_LT(reports.back().first, body.size());
            EXPECT_EQ(reports.back().second, body.size()) << "the announced length";
        } else {
            // Covers silence and error statuses, and also the body over the limit: it ends before
            // any progress is passed on.
            EXPECT_TRUE(reports.empty()) << reports.size() << " reports without a body";
        }
    }
}

// One byte per millisecond makes 700 bytes last about 0.7 s, longer than the 200 ms stall time.
// The transfer must therefore survive on its rate, not by finishing early.
TEST(HttpFaults, AServerThatKeepsUpWithTheLimitIsNotCutOff) {
    TestHttpServer server;
    server.SetDripInterval(1);  // about 1000 bytes a second, twice the limit
    server.SetFile("/slow", ContentFixture::MakeBytes(700, 6));
    server.SetMode("/slow", Mode::Drip);
    os::HttpOptions options;
    options.stallTimeoutMs = 200;
    // Over 200 ms this asks for 20 bytes, while the drip can send up to about 200.
    options.minBytesPerSecond = 100;
    os::HttpResponse r = os::HttpClient::GetBody(server.BaseUrl() + "/slow", options);
    EXPECT_TRUE(r.Ok()) << r.result.error;
    EXPECT_EQ(r.body.size(), 700u);
}

// Both functions escape control bytes, bytes such as 0xff and backslashes. Quoted also wraps the
// text in quotes and escapes the quotes inside it, which Escaped leaves alone.
TEST(HttpFaults, OutsideTextIsEscapedAndShortened) {
    const struct {
        // A std::string with an explicit length of 5 keeps the zero byte in the second case; a
        // plain C string would end after the "a".
        std::string text;
        // Counts characters after escaping, without the outer quotes. In the last case 7 letters
        // fit into 9, but the 4 characters of \x01 would make 11, so the escape is left out whole.
        // The size in brackets is that of the original text, 8 bytes.
        size_t max;
        std::string escaped;
        std::string quoted;
    } cases[] = {
        {"plain text", 160, "plain text", "\"plain text\""},
        {std::string("a\0b\x7f\xff", 5), 160, "a\\x00b\\x7f\\xff", "\"a\\x00b\\x7f\\xff\""},
        {"line\r\nnext\t\"q\" \\", 160, "line\\r\\nnext\\t\"q\" \\\\",
         "\"line\\r\\nnext\\t\\\"q\\\" \\\\\""},
        {std::string(1000000, 'k'), 8, "kkkkkkkk... (1000000 bytes)",
         "\"kkkkkkkk\"... (1000000 bytes)"},
        // An escape is never cut in half.
        {"abcdefg\x01", 9, "abcdefg... (8 bytes)", "\"abcdefg\"... (8 bytes)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os::LogText::Escaped(c.text, c.max), c.escaped);
        EXPECT_EQ(os::LogText::Quoted(c.text, c.max), c.quoted);
    }
}

}  // namespace
