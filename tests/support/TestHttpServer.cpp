/*
 * Serves files over loopback HTTP and can misbehave in a chosen way for each path. One thread
 * accepts connections and gives each its own thread, which reads a single request, copies what it
 * needs under _mutex, answers and closes. The mutex also guards the settings, the request log and
 * the list of threads, while _cv wakes handlers waiting for the gate or for the stop. Stop must
 * wake the accept loop through the pipe and the handlers through _cv before it can join them.
 */
#include "support/TestHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testsupport {
namespace {

bool SendAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a connection
        // closed by the client an error return instead of a SIGPIPE that would kill the test
        // process.
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SendText(int fd, const std::string& text) {
    return SendAll(fd, text.data(), text.size());
}

// Reads up to the end of the request head; the path of "GET <path> HTTP/1.1".
std::string ReadRequestPath(int fd) {
    std::string head;
    char buf[1024];
    // The head can arrive in pieces, so it is collected until the blank line, or until 16384 bytes
    // have come in.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        pollfd p{fd, POLLIN, 0};
        // Each wait is limited to five seconds, so a client that sends nothing does not hold its
        // thread for good.
        if (::poll(&p, 1, 5000) <= 0)
            return {};
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return {};
        head.append(buf, static_cast<size_t>(n));
    }
    const size_t sp1 = head.find(' ');
    const size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    if (sp2 == std::string::npos)
        return {};
    // For "GET /a.bin?x=1 HTTP/1.1" the spaces are at 3 and 14, so this takes 10 characters from
    // 4: "/a.bin?x=1".
    return head.substr(sp1 + 1, sp2 - sp1 - 1);
}

// The length is whatever the caller states, which lets a mode promise more bytes than it sends.
std::string Head(int status, const char* reason, size_t length) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

}  // namespace

TestHttpServer::TestHttpServer() {
    _listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listenFd < 0)
        throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, so servers can run side by side; getsockname below
    // reads the choice back.
    addr.sin_port = 0;
    if (::bind(_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(_listenFd, 64) != 0)
        throw std::runtime_error("bind/listen failed");
    socklen_t len = sizeof addr;
    ::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    if (::pipe2(_wakePipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Started last, as the loop uses both the socket and the pipe.
    _acceptThread = std::thread([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
    Stop();
}

std::string TestHttpServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(_port);
}

void TestHttpServer::Stop() {
    // Only the first call does the work; the destructor after an explicit Stop returns at once.
    if (_stopping.exchange(true))
        return;
    {
        // Locking after _stopping is set means a waiter has either seen the flag or is already
        // asleep, so the notification below cannot fall between its check and its sleep.
        std::lock_guard lock(_mutex);
        _gateOpen = true;
    }
    _cv.notify_all();
    // The accept loop polls without a timeout; this byte is what wakes it.
    char c = 'x';
    (void)!::write(_wakePipe[1], &c, 1);
    // Joined before the handlers, so no connection can be added once the list is taken.
    if (_acceptThread.joinable())
        _acceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(_mutex);
        // The threads are joined outside the lock, because a handler may still need _mutex in
        // order to finish.
        connections.swap(_connections);
    }
    for (auto& t : connections)
        t.join();
    ::close(_listenFd);
    ::close(_wakePipe[0]);
    ::close(_wakePipe[1]);
}

void TestHttpServer::SetFile(const std::string& path, std::vector<uint8_t> body) {
    std::lock_guard lock(_mutex);
    _files[path] = std::move(body);
}

void TestHttpServer::SetMode(const std::string& path, Mode mode) {
    std::lock_guard lock(_mutex);
    _modes[path] = mode;
}

void TestHttpServer::SetStatusSequence(const std::string& path, std::vector<int> statuses) {
    std::lock_guard lock(_mutex);
    _statusSequences[path] = std::move(statuses);
    // Starts the sequence from its first status, even if the path had already been requested.
    _sequenceServed[path] = 0;
}

void TestHttpServer::SetDripInterval(int ms) {
    std::lock_guard lock(_mutex);
    _dripMs = ms;
}

void TestHttpServer::OpenGate() {
    {
        std::lock_guard lock(_mutex);
        _gateOpen = true;
    }
    _cv.notify_all();
}

int TestHttpServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(_mutex);
    int n = 0;
    for (const auto& r : _requests)
        if (r.substr(0, r.find('?')) == path)
            ++n;
    return n;
}

int TestHttpServer::TotalRequests() const {
    std::lock_guard lock(_mutex);
    return static_cast<int>(_requests.size());
}

std::vector<std::string> TestHttpServer::RequestedPaths() const {
    std::lock_guard lock(_mutex);
    return _requests;
}

void TestHttpServer::AcceptLoop() {
    while (!_stopping) {
        pollfd fds[2] = {{_listenFd, POLLIN, 0}, {_wakePipe[0], POLLIN, 0}};
        // A failed poll, for instance one interrupted by a signal, goes back to the loop
        // condition.
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0 || _stopping)
            break;
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::lock_guard lock(_mutex);
            // fd is captured by value, since each connection has its own. Finished threads stay in
            // the list until Stop joins them.
            _connections.emplace_back([this, fd] {
                Serve(fd);
                ::close(fd);
            });
        }
    }
}

// Returns false only for a stop. If neither event comes within 30 seconds it returns true, and the
// caller carries on as if the gate were open.
bool TestHttpServer::WaitForGateOrStop() {
    std::unique_lock lock(_mutex);
    _cv.wait_for(lock, std::chrono::seconds(30), [this] { return _gateOpen || _stopping; });
    return !_stopping;
}

// Waits on _cv instead of sleeping, so Stop can cut it short; true means the full time has passed.
bool TestHttpServer::SleepUnlessStopped(int ms) {
    std::unique_lock lock(_mutex);
    return !_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return _stopping.load(); });
}

bool TestHttpServer::WaitForStop() {
    std::unique_lock lock(_mutex);
    _cv.wait_for(lock, std::chrono::seconds(30), [this] { return _stopping.load(); });
    return false;
}

void TestHttpServer::Serve(int fd) {
    // Files and modes are set by path; the query is kept in the request log only.
    const std::string target = ReadRequestPath(fd);
    // A request that could not be read is neither logged nor answered; the connection is just
    // closed.
    if (target.empty())
        return;
    const std::string path = target.substr(0, target.find('?'));
    std::vector<uint8_t> body;
    bool found = false;
    Mode mode = Mode::Serve;
    int status = 200;
    int dripMs = 50;
    {
        // Everything the answer needs is copied in one locked step and sent without the lock, so a
        // slow client blocks neither the test nor other requests.
        std::lock_guard lock(_mutex);
        _requests.push_back(target);
        dripMs = _dripMs;
        auto seq = _statusSequences.find(path);
        if (seq != _statusSequences.end() && !seq->second.empty()) {
            size_t& served = _sequenceServed[path];
            // The last status repeats: with {503, 200} the first request gets 503, the second 200,
            // and the third min(2, 1) = 1, so 200 again.
            status = seq->second[std::min(served, seq->second.size() - 1)];
            ++served;
        }
        auto f = _files.find(path);
        if (f != _files.end()) {
            body = f->second;
            found = true;
        }
        auto m = _modes.find(path);
        if (m != _modes.end())
            mode = m->second;
    }
    // A status other than 200 from the sequence wins over both the file and the mode; 200 goes on
    // to them.
    if (status != 200) {
        const std::string text = "status " + std::to_string(status);
        SendText(fd, Head(status, status == 404 ? "Not Found" : "Error", text.size()) + text);
        return;
    }
    // A path without a file gets 404 whatever its mode, so Stall or Gated need SetFile too.
    if (!found || mode == Mode::NotFound) {
        const std::string text = "not found";
        SendText(fd, Head(404, "Not Found", text.size()) + text);
        return;
    }
    switch (mode) {
        case Mode::ServerError: {
            const std::string text = "internal error";
            SendText(fd, Head(500, "Internal Server Error", text.size()) + text);
            return;
        }
        case Mode::Stall:
            SendText(fd, Head(200, "OK", body.size()));
            // Promises the full length, sends at most four bytes and then keeps the connection
            // open.
            SendAll(fd, body.data(), std::min<size_t>(body.size(), 4));
            WaitForStop();
            return;
        case Mode::Truncate:
            SendText(fd, Head(200, "OK", body.size()));
            // For a body of 10 bytes the head promises 10, 5 are sent, and returning closes the
            // connection.
            SendAll(fd, body.data(), body.size() / 2);
            return;
        case Mode::Corrupt:
            // Alters bytes 0, 97, 194 and so on. The length still matches, so only a check of the
            // content can notice, and the stored file is untouched because body is a copy.
            for (size_t i = 0; i < body.size(); i += 97)
                body[i] ^= 0x5A;
            SendText(fd, Head(200, "OK", body.size()));
            SendAll(fd, body.data(), body.size());
            return;
        case Mode::Gated:
            SendText(fd, Head(200, "OK", body.size()));
            SendAll(fd, body.data(), body.size() / 2);
            if (!WaitForGateOrStop())
                return;
            // The rest starts where the first half ended: 5 bytes go out as 2 and then 3.
            SendAll(fd, body.data() + body.size() / 2, body.size() - body.size() / 2);
            return;
        case Mode::Silent:
            WaitForStop();
            return;
        case Mode::HeadersOnly:
            SendText(fd, Head(200, "OK", body.size()));
            WaitForStop();
            return;
        case Mode::Drip:
            SendText(fd, Head(200, "OK", body.size()));
            for (size_t i = 0; i < body.size(); ++i) {
                // One byte per interval: 100 bytes at 50 ms take about 5 seconds. A closed client
                // or a stop ends it early.
                if (!SendAll(fd, &body[i], 1) || !SleepUnlessStopped(dripMs))
                    return;
            }
            return;
        case Mode::Serve:
        // NotFound was answered before the switch, so only Serve reaches this code.
        case Mode::NotFound:
            SendText(fd, Head(200, "OK", body.size()));
            SendAll(fd, body.data(), body.size());
            return;
    }
}

}  // namespace testsupport
