#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests that talk to a web server: serves byte strings by
// path and can answer 404 or 500, stall after the headers, close mid-body, send
// corrupted bytes, or hold a body half-way until the test opens the gate.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TestHttpServer {
  public:
    enum class Mode {
        Serve,        // 200 with the body
        NotFound,     // 404
        ServerError,  // 500
        Stall,        // headers and a few bytes, then nothing until Stop()
        Truncate,     // announces the full length, sends half, closes
        Corrupt,      // the full length with some bytes changed
        Gated,        // half the body, then the rest once OpenGate() is called
    };

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Stops accepting, wakes stalled connections and joins every thread.
    void Stop();

    int Port() const { return _port; }
    std::string BaseUrl() const;

    // path starts with '/'.
    void SetFile(const std::string& path, std::vector<uint8_t> body);
    void SetMode(const std::string& path, Mode mode);
    void OpenGate();

    // Requests of this path, whatever their query.
    int RequestCount(const std::string& path) const;
    int TotalRequests() const;
    // Every request target as received, query included, in arrival order.
    std::vector<std::string> RequestedPaths() const;

  private:
    void AcceptLoop();
    void Serve(int fd);
    bool WaitForGateOrStop();
    bool WaitForStop();

    int _listenFd = -1;
    int _wakePipe[2] = {-1, -1};
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _acceptThread;

    mutable std::mutex _mutex;
    std::condition_variable _cv;
    bool _gateOpen = false;
    std::map<std::string, std::vector<uint8_t>> _files;
    std::map<std::string, Mode> _modes;
    std::vector<std::string> _requests;
    std::vector<std::thread> _connections;
};

}  // namespace testsupport
