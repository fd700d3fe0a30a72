// A measured run, in real time, of a kit load (48 remote samples, 3 downloads at a time)
// against a local server that is silent after the headers or answers 404: how long the
// load takes to fail, and how many requests 30 s of the loading scene's retry chain
// (1000 ms after each failure, 2500 ms once it has gone to the default preset) make.
//
//   build/bench/download_faults_bench [--cap SECONDS]
//
// Prints one line per server; the load is given up on after --cap seconds (default 60).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "content/Addressables.h"
#include "content/ContentFixture.h"
#include "content/RemoteStorage.h"
#include "core/FrameClock.h"
#include "core/MainLoop.h"
#include "support/TestHttpServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::TestHttpServer;

constexpr int kSamples = 48;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Frames at about 60 a second until done() or the cap.
bool RunFor(double capSeconds, const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::duration<double>(capSeconds);
    while (Clock::now() < end) {
        if (done())
            return true;
        core::MainLoop::RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return done();
}

struct Kit {
    std::filesystem::path root;
    std::unique_ptr<contenttest::ContentFixture> fixture;
    TestHttpServer server;

    explicit Kit(bool silent) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "loopgrid-faults-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root = pattern;
        fixture = std::make_unique<contenttest::ContentFixture>(root);
        for (int i = 0; i < kSamples; ++i) {
            auto bytes = contenttest::ContentFixture::MakeBytes(64 * 1024, i + 1);
            const std::string path = "kit/" + std::to_string(i) + ".ogg";
            fixture->AddRemote("kit/" + std::to_string(i), {"kit"}, path, bytes);
            server.SetFile("/base/" + path, bytes);
            server.SetMode("/base/" + path, silent ? TestHttpServer::Mode::HeadersOnly
                                                   : TestHttpServer::Mode::NotFound);
        }
        fixture->WriteCatalog();
    }
    ~Kit() {
        server.Stop();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::unique_ptr<content::Addressables> Loader() {
        // The app's own settings, apart from where the content lives.
        content::AddressableConfig config;
        config.contentDir = fixture->ContentDir();
        config.cacheDir = fixture->CacheDir();
        config.remoteBase = server.BaseUrl() + "/base";
        auto loader = std::make_unique<content::Addressables>(config);
        content::RemoteStorage(config).Connect(*loader);
        return loader;
    }
};

void Measure(const char* name, bool silent, double cap) {
    {
        Kit kit(silent);
        auto loader = kit.Loader();
        const auto start = Clock::now();
        auto op = loader->LoadLabel("kit");
        const bool ended = RunFor(cap, [&] { return op->IsDone(); });
        const double took = Seconds(Clock::now() - start);
        std::printf("%-22s first load: %s after %.1f s, %d requests, progress %.3f\n", name,
                    ended ? "failed" : "still running", took, kit.server.TotalRequests(),
                    op->PercentComplete());
        std::fflush(stdout);
    }
    {
        Kit kit(silent);
        auto loader = kit.Loader();
        const auto start = Clock::now();
        const double window = 30.0;
        int loads = 0;
        int failures = 0;
        while (Seconds(Clock::now() - start) < window) {
            auto op = loader->LoadLabel("kit");
            ++loads;
            const double left = window - Seconds(Clock::now() - start);
            if (!RunFor(left, [&] { return op->IsDone(); }))
                break;
            ++failures;
            const double pause = failures <= 2 ? 1.0 : 2.5;
            RunFor(std::min(pause, window - Seconds(Clock::now() - start)), [] { return false; });
        }
        std::printf("%-22s 30 s of retries: %d loads started, %d failed, %d requests\n", name,
                    loads, failures, kit.server.TotalRequests());
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    double cap = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cap") == 0 && i + 1 < argc) {
            cap = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: download_faults_bench [--cap SECONDS]\n");
            return 2;
        }
    }
    if (!(cap > 0 && cap <= 3600)) {
        std::fprintf(stderr, "download_faults_bench: --cap must be within 0 .. 3600 seconds\n");
        return 2;
    }
    core::MainLoop::ResetForTests();
    core::FrameClock::Instance().SetReal();
    Measure("silent after headers", true, cap);
    Measure("404", false, cap);
    return 0;
}
