/*
 * Performs blocking GETs with libcurl and translates its result codes into HttpOutcome values. Get
 * sets up one handle and one Transfer per call; while curl_easy_perform runs, WriteCallback passes
 * body data to the sink and ProgressCallback watches for cancellation and stalls. Both leave their
 * reason for aborting in the Transfer, which Get reads before it falls back to MapCode. GetBody
 * collects the body in memory on top of Get, and GetAsync runs GetBody on a worker.
 */
#include "os/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "core/Async.h"
#include "os/LogText.h"

namespace os {
namespace {

// curl_global_init must have finished before a handle is made; call_once makes concurrent first
// callers wait for it.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one Get call, shared with both callbacks through their user pointers. The pointers
// borrow Get's arguments, which is sound because Get does not return before the transfer has
// ended. The flags are needed because libcurl reports just a general write error or abort, not
// which check caused it.
struct Transfer {
    CURL* curl = nullptr;
    const HttpClient::Sink* sink = nullptr;
    const HttpClient::KeepGoing* keepGoing = nullptr;
    const HttpOptions* options = nullptr;
    uint64_t maxBytes = 0;
    // Counts what the sink accepted, so a refused piece is not included.
    uint64_t bytes = 0;
    bool checkedStatus = false;
    bool isHttp = false;
    bool httpError = false;
    bool tooLarge = false;
    bool sinkFailed = false;
    bool stalled = false;
    long status = 0;
    // The stall check's current window: when it began and the bytes received by then.
    std::chrono::steady_clock::time_point windowStart{};
    uint64_t windowBytes = 0;
};

// libcurl reports -1 for an unknown length, which becomes 0 here.
uint64_t AnnouncedLength(CURL* curl) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return 0;
    return length > 0 ? static_cast<uint64_t>(length) : 0;
}

// Returning a count other than n makes libcurl end the transfer with CURLE_WRITE_ERROR, so each
// return of 0 for a non-empty piece first sets the flag that tells Get the real cause.
size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // The status is known once the first body data arrives, so one check is enough. A response
    // without a body does not come through here; Get tests the status again for that case.
    if (!t->checkedStatus) {
        t->checkedStatus = true;
        if (t->isHttp) {
            curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->status);
            // Error pages never reach the sink.
            if (t->status / 100 != 2) {
                t->httpError = true;
                return 0;
            }
        }
    }
    // Tested before the sink is called: with a limit of 100 and 90 bytes stored, a piece of 20 is
    // refused whole and the sink keeps its 90.
    if (t->maxBytes != 0 && t->bytes + n > t->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    if (n > 0 && !(*t->sink)(reinterpret_cast<const uint8_t*>(data), n)) {
        t->sinkFailed = true;
        return 0;
    }
    t->bytes += n;
    if (n > 0 && t->options->progress)
        t->options->progress(t->bytes, AnnouncedLength(t->curl));
    return n;
}

// Runs while the transfer waits too (libcurl's own low-speed check, set below, wakes the
// transfer at least once a second), so a silent server is noticed without any data.
int ProgressCallback(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // A non-zero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. No flag is set here, so
    // Get ends in MapCode, which gives Cancelled; a stall sets its flag and is sorted out earlier.
    if (t->keepGoing && *t->keepGoing && !(*t->keepGoing)())
        return 1;
    const int stallMs = t->options->stallTimeoutMs;
    if (stallMs > 0) {
        const auto now = std::chrono::steady_clock::now();
        const uint64_t received = dlnow > 0 ? static_cast<uint64_t>(dlnow) : 0;
        // A default time_point means that no window is open yet, so the first call just records
        // its starting point.
        if (t->windowStart == std::chrono::steady_clock::time_point{}) {
            t->windowStart = now;
            t->windowBytes = received;
        } else if (now - t->windowStart >= std::chrono::milliseconds(stallMs)) {
            // Subtracting the smaller value gives 0 rather than a huge wrapped number if the
            // counter has dropped below the window's start.
            const uint64_t got = received - std::min(received, t->windowBytes);
            // got / elapsed < minBytesPerSecond, in integers.
            const auto elapsedMs = static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(now - t->windowStart)
                    .count());
            // With a minimum of 1 byte a second over 10000 ms, 5 bytes give 5000 < 10000 and
            // stall, while 10 bytes give 10000 and pass.
            if (got * 1000 < t->options->minBytesPerSecond * elapsedMs) {
                t->stalled = true;
                return 1;
            }
            // A window that passed is followed by a new one, so an early burst does not excuse a
            // later silence.
            t->windowStart = now;
            t->windowBytes = received;
        }
    }
    return 0;
}

// Just s is folded to lower case, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= s.size())
            return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Get calls this after its own flags are ruled out, so a write error or an abort that arrives here
// has no more precise cause on record.
HttpOutcome MapCode(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return HttpOutcome::Ok;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return HttpOutcome::ConnectFailed;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpOutcome::Timeout;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
            return HttpOutcome::Truncated;
        // Raised by CURLOPT_MAXFILESIZE_LARGE, which can refuse an announced length before body
        // data reaches WriteCallback.
        case CURLE_FILESIZE_EXCEEDED:
            return HttpOutcome::TooLarge;
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpOutcome::Cancelled;
        case CURLE_WRITE_ERROR:
            return HttpOutcome::SinkFailed;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpOutcome::BadUrl;
        case CURLE_FILE_COULDNT_READ_FILE:
            return HttpOutcome::NotFound;
        default:
            return HttpOutcome::OtherError;
    }
}

}  // namespace

const char* HttpOutcomeName(HttpOutcome outcome) {
    switch (outcome) {
        case HttpOutcome::Ok:
            return "ok";
        case HttpOutcome::HttpError:
            return "http error";
        case HttpOutcome::ConnectFailed:
            return "connect failed";
        case HttpOutcome::Timeout:
            return "timed out";
        case HttpOutcome::Stalled:
            return "stalled";
        case HttpOutcome::Truncated:
            return "truncated";
        case HttpOutcome::TooLarge:
            return "too large";
        case HttpOutcome::Cancelled:
            return "cancelled";
        case HttpOutcome::SinkFailed:
            return "write failed";
        case HttpOutcome::BadUrl:
            return "bad url";
        case HttpOutcome::NotFound:
            return "not found";
        case HttpOutcome::OtherError:
            return "error";
    }
    // Reached for a value outside the enum; the switch has no default, so compilers can warn about
    // a missing enumerator.
    return "error";
}

bool HttpResult::IsTransient() const {
    switch (outcome) {
        case HttpOutcome::ConnectFailed:
        case HttpOutcome::Timeout:
        case HttpOutcome::Stalled:
        case HttpOutcome::Truncated:
        case HttpOutcome::OtherError:
            return true;
        case HttpOutcome::HttpError:
            // A 503 or 429 may pass later and gives true; a 404 or 403 gives false.
            return status >= 500 || status == 408 || status == 429;
        default:
            return false;
    }
}

HttpResult HttpClient::Get(const std::string& url, const HttpOptions& options, const Sink& sink,
                           const KeepGoing& keepGoing) {
    GlobalInit();
    HttpResult result;
    // The handle is freed on each return path, including the early ones below.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        result.outcome = HttpOutcome::OtherError;
        result.error = "cannot create a transfer handle";
        return result;
    }
    Transfer t;
    t.curl = curl.get();
    t.sink = &sink;
    t.keepGoing = &keepGoing;
    t.options = &options;
    t.maxBytes = options.maxBytes;
    t.isHttp = StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");

    char errbuf[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const auto& h : options.headers)
        headers = curl_slist_append(headers, h.c_str());
    // libcurl does not copy the list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                           &curl_slist_free_all);

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Leaving out "file" here means a server's redirect cannot turn a web request into a read of a
    // local file.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
    // Stops libcurl from using signals for its time-outs, which would not work well in a process
    // with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeoutMs));
    if (options.stallTimeoutMs > 0) {
        // A backstop a second behind the precise check in ProgressCallback; its real use
        // is the once-a-second wake-up while nothing arrives.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT,
                         static_cast<long>(std::max<uint64_t>(1, options.minBytesPerSecond)));
        // Milliseconds are rounded up to seconds and one is added: 10000 gives 10 + 1 = 11, and
        // 1500 gives 2 + 1 = 3.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>((options.stallTimeoutMs + 999) / 1000 + 1));
    }
    // This catches an announced length; WriteCallback covers bodies whose length is not known in
    // advance.
    if (options.maxBytes != 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // Progress calls are off by default, and without them neither cancelling nor the stall check
    // would work.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "LoopGrid/" LOOPGRID_VERSION);
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    CURLcode code = curl_easy_perform(c);
    if (t.isHttp)
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.status);
    result.status = t.status;
    result.bytes = t.bytes;

    // The recorded causes come before the libcurl code, since an error page, an oversized body and
    // a failing sink would otherwise look like the same write error. The second half catches error
    // answers without a body.
    if (t.httpError || (code == CURLE_OK && t.isHttp && t.status / 100 != 2)) {
        result.outcome = HttpOutcome::HttpError;
        result.error = "HTTP status " + std::to_string(t.status);
        return result;
    }
    if (t.tooLarge) {
        result.outcome = HttpOutcome::TooLarge;
        result.error = "body larger than " + std::to_string(options.maxBytes) + " bytes";
        return result;
    }
    if (t.sinkFailed) {
        result.outcome = HttpOutcome::SinkFailed;
        result.error = "the received data could not be stored";
        return result;
    }
    // The low-speed limit and the connect and total time-outs share one result code, so the
    // message text tells them apart.
    const bool tooSlow = code == CURLE_OPERATION_TIMEDOUT &&
                         std::string_view(errbuf).starts_with("Operation too slow");
    if (t.stalled || tooSlow) {
        result.outcome = HttpOutcome::Stalled;
        result.error = "fewer than " + std::to_string(options.minBytesPerSecond) +
                       " bytes a second for " + std::to_string(options.stallTimeoutMs) +
                       " ms, after " + std::to_string(t.bytes) + " bytes";
        return result;
    }
    result.outcome = MapCode(code);
    if (code != CURLE_OK) {
        // The error buffer may be left empty; the generic text for the code then stands in.
        std::string text = errbuf[0] != '\0' ? std::string(errbuf) : curl_easy_strerror(code);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // libcurl's messages repeat host names and paths from the address.
        result.error = LogText::Escaped(text);
    }
    return result;
}

// Runs Get with a sink that appends to the response's own body. A failed transfer may have
// delivered some pieces already, so the body is cleared and callers do not get half a file along
// with an error.
HttpResponse HttpClient::GetBody(const std::string& url, const HttpOptions& options) {
    HttpResponse response;
    response.result = Get(url, options, [&](const uint8_t* data, size_t size) {
        response.body.insert(response.body.end(), data, data + size);
        return true;
    });
    if (!response.Ok())
        response.body.clear();
    return response;
}

// The URL and options are moved into the closure because the caller's copies may be gone by the
// time the worker runs. A progress function in the options is called on that worker.
core::Task<HttpResponse> HttpClient::GetAsync(std::string url, HttpOptions options) {
    return core::RunOnWorker(
        [url = std::move(url), options = std::move(options)] { return GetBody(url, options); });
}

}  // namespace os
