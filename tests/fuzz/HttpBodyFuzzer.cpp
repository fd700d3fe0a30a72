// HTTP replies (content downloads, the region lookup, the advert inventory): the input is
// the raw reply a server sends (status line, headers, body) on a local socket, read by
// HttpClient::GetBody with a body limit. Redirects are not followed, so no input can
// send the client anywhere but this process.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "FuzzInput.h"
#include "os/HttpClient.h"

namespace {

constexpr uint64_t kMaxBytes = 64 * 1024;

// Answers every connection with the current reply, then closes it.
class RawServer {
  public:
    RawServer() {
        _listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (_listen < 0 || ::bind(_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(_listen, 16) != 0 ||
            ::getsockname(_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            fuzz::Broken("cannot listen on 127.0.0.1");
        _port = ntohs(addr.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    int Port() const { return _port; }
    void SetReply(std::string reply) {
        std::lock_guard lock(_mutex);
        _reply = std::move(reply);
    }

  private:
    void Serve() {
        for (;;) {
            int fd = ::accept(_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            // The request ends with an empty line; nothing of it matters.
            std::string request;
            char buf[1024];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<size_t>(n));
            }
            std::string reply;
            {
                std::lock_guard lock(_mutex);
                reply = _reply;
            }
            for (size_t sent = 0; sent < reply.size();) {
                ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }
    int _listen = -1;
    int _port = 0;
    std::mutex _mutex;
    std::string _reply;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RawServer* server = new RawServer();  // lives as long as the process
    server->SetReply(fuzz::Text(data, size));
    os::HttpOptions options;
    options.connectTimeoutMs = 5000;
    options.totalTimeoutMs = 5000;
    options.maxBytes = kMaxBytes;
    options.maxRedirects = 0;
    const os::HttpResponse response = os::HttpClient::GetBody(
        "http://127.0.0.1:" + std::to_string(server->Port()) + "/reply", options);
    if (response.body.size() > kMaxBytes)
        fuzz::Broken("a body beyond the limit was kept");
    if (response.Ok() && response.result.bytes != response.body.size())
        fuzz::Broken("the byte count differs from the body");
    return 0;
}
