#pragma once
// HTTP(S) and file:// GETs over libcurl: a blocking form for worker threads that streams
// the body to a sink with progress and cancellation, and a task form that runs on a
// worker and completes on the main thread with the whole body.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Task.h"

namespace os {

struct HttpOptions {
    int connectTimeoutMs = 10000;  // time to establish the connection
    int totalTimeoutMs = 60000;    // whole transfer, connection included; 0 = no limit
    // A transfer that receives fewer than minBytesPerSecond on average over any
    // stallTimeoutMs (a server silent after connecting, or one that drips) ends with
    // HttpOutcome::Stalled. 0 = no stall check.
    int stallTimeoutMs = 10000;
    uint64_t minBytesPerSecond = 1;
    // The body may not grow beyond this many bytes (0 = no limit); the transfer is
    // aborted with HttpOutcome::TooLarge when it would.
    uint64_t maxBytes = 0;
    std::vector<std::string> headers;  // "Name: value"
    int maxRedirects = 5;              // redirects are followed to http/https only
    // Called on the transferring thread after each piece of the body reached the sink:
    // body bytes so far and the announced length (0 when the server did not say).
    std::function<void(uint64_t received, uint64_t expected)> progress;
};

enum class HttpOutcome {
    Ok,             // the whole body arrived with a 2xx status (or a file:// read)
    HttpError,      // the server answered with a status outside 2xx
    ConnectFailed,  // could not resolve or connect
    Timeout,        // connect or total time-out
    Stalled,        // too few bytes for HttpOptions::stallTimeoutMs
    Truncated,      // the connection ended before the announced body was complete
    TooLarge,       // the body exceeded HttpOptions::maxBytes
    Cancelled,      // the progress callback asked to stop
    SinkFailed,     // the sink refused the data (e.g. the disk is full)
    BadUrl,         // malformed URL or a scheme other than http, https, file
    NotFound,       // file:// target missing or unreadable
    OtherError,
};

const char* HttpOutcomeName(HttpOutcome outcome);

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::OtherError;
    long status = 0;     // HTTP status code (0 for file:// and failed connections)
    uint64_t bytes = 0;  // body bytes handed to the sink
    std::string error;   // readable reason when not Ok (outside text quoted and shortened)
    bool Ok() const { return outcome == HttpOutcome::Ok; }
    // A failure that may pass if the same request is made again later: no connection, a
    // time-out or stall, a cut transfer, a 5xx, 408 or 429 status. A 404, a body over the
    // limit, a bad address or a refused sink come back the same way every time.
    bool IsTransient() const;
};

struct HttpResponse {
    HttpResult result;
    std::vector<uint8_t> body;
    bool Ok() const { return result.Ok(); }
    std::string BodyText() const { return std::string(body.begin(), body.end()); }
};

class HttpClient {
  public:
    // Receives each piece of the body; returns false to abort (HttpOutcome::SinkFailed).
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;
    // Called from the transferring thread, also while nothing arrives; returns false to
    // cancel the transfer.
    using KeepGoing = std::function<bool()>;

    // Blocking GET; never call on the main thread. Thread-safe.
    static HttpResult Get(const std::string& url, const HttpOptions& options, const Sink& sink,
                          const KeepGoing& keepGoing = {});

    // Blocking GET into memory.
    static HttpResponse GetBody(const std::string& url, const HttpOptions& options);

    // GET on a worker; completes on the main thread with the response (network failures
    // are described in the response, the task itself does not fail).
    static core::Task<HttpResponse> GetAsync(std::string url, HttpOptions options = {});
};

}  // namespace os
