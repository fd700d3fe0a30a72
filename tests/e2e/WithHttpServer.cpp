// Runs a command while a local web server answers on 127.0.0.1, with the server's base
// address in an environment variable of the command:
//
//   with_http_server [--serve PATH=FILE]... [--env NAME] -- COMMAND [ARGS...]
//
// The end-to-end runs use it to give the app a region lookup that answers what the test
// wants, without reaching the internet. The exit code is the command's.

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TestHttpServer.h"

extern char** environ;

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: with_http_server [--serve PATH=FILE]... [--env NAME] -- COMMAND [ARGS...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::TestHttpServer server;
    std::string envName = "LOOPGRID_GEOIP_URL";
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--env" && i + 1 < argc) {
            envName = argv[++i];
        } else if (arg == "--serve" && i + 1 < argc) {
            std::string spec = argv[++i];
            size_t eq = spec.find('=');
            if (eq == std::string::npos || spec.empty() || spec[0] != '/')
                return Usage();
            std::ifstream in(spec.substr(eq + 1), std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "with_http_server: cannot read %s\n",
                             spec.substr(eq + 1).c_str());
                return 2;
            }
            std::vector<uint8_t> body((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
            server.SetFile(spec.substr(0, eq), std::move(body));
        } else {
            return Usage();
        }
    }
    if (i >= argc)
        return Usage();
    setenv(envName.c_str(), server.BaseUrl().c_str(), 1);

    pid_t child = 0;
    if (int err = posix_spawnp(&child, argv[i], nullptr, nullptr, argv + i, environ); err != 0) {
        std::fprintf(stderr, "with_http_server: cannot start %s\n", argv[i]);
        return 127;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return 127;
    std::fprintf(stderr, "with_http_server: %d request(s) served\n", server.TotalRequests());
    server.Stop();
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
