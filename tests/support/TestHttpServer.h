#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests that talk to a web server: serves byte strings by
// path and can answer 404 or 500, stay silent, stall after the headers or mid-body, drip
// the body slowly, close mid-body, send corrupted bytes, hold a body half-way until the
// test opens the gate, or answer a path's requests with a sequence of statuses.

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
        Silent,       // reads the request and answers nothing until Stop()
        HeadersOnly,  // the headers of the full length, then nothing until Stop()
        Drip,         // the body one byte per drip interval (SetDripInterval)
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
    // Request n of the path (counted from 0) is answered with statuses[n], the last one
    // once the list is used up; 200 serves the path as its mode says, any other status
    // sends a short error page. Replaces an earlier sequence of the path.
    void SetStatusSequence(const std::string& path, std::vector<int> statuses);
    // Pause between the bytes of Mode::Drip (default 50 ms).
    void SetDripInterval(int ms);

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
    // Waits up to ms; false once stopping.
    bool SleepUnlessStopped(int ms);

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
    std::map<std::string, std::vector<int>> _statusSequences;
    std::map<std::string, size_t> _sequenceServed;
    int _dripMs = 50;
    std::vector<std::string> _requests;
    std::vector<std::thread> _connections;
};

}  // namespace testsupport
