// Content loading throughput: loading a label of 48 samples (128 KiB each) through the
// addressable loader from the content directory and from the remote cache (both verify
// size and SHA-256), with sequential plain reads of the same files as the baseline.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "content/Addressables.h"
#include "content/ContentFixture.h"
#include "content/RemoteStorage.h"
#include "content/Sha256.h"
#include "core/MainLoop.h"

namespace {

// Compares plain file reads with loads through the addressable loader, and times SHA-256 on its
// own. The plain-read and label benchmarks share one Content, built on first use, and count the
// same payload bytes per iteration, so their rates compare directly. LoadLabel drives both loader
// benchmarks: it starts an operation, pumps until that reports done, and ends the run with an
// error if it did not succeed.
constexpr int kSamples = 48;
constexpr size_t kSampleBytes = 128 * 1024;

struct Content {
    std::filesystem::path root;
    std::unique_ptr<contenttest::ContentFixture> fixture;
    std::vector<std::string> files;

    // Each payload is registered twice under one relative path: sample 5 is p/sample/5 with label
    // p and r/sample/5 with label r, so the label alone picks the local or remote entries. The
    // catalog is written once, after the last entry is added.
    Content() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "loopgrid-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern names a real directory only after
        // this call succeeds.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root = pattern;
        fixture = std::make_unique<contenttest::ContentFixture>(root);
        for (int i = 0; i < kSamples; ++i) {
            auto bytes = contenttest::ContentFixture::MakeBytes(kSampleBytes, i + 1);
            const std::string name = "presets/p/samples/" + std::to_string(i) + ".ogg";
            fixture->AddLocal("p/sample/" + std::to_string(i), content::AssetKind::Bytes, {"p"},
                              name, bytes);
            fixture->AddRemote("r/sample/" + std::to_string(i), {"r"}, name, bytes);
            files.push_back(fixture->ContentDir() + "/" + name);
        }
        fixture->WriteCatalog();
    }
    ~Content() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

Content& Shared() {
    // The initializer runs on the first call only, resetting the main loop before the fixture is
    // built; later benchmarks get the same object.
    static Content* c = [] {
        core::MainLoop::ResetForTests();
        return new Content();
    }();
    return *c;
}

void LoadLabel(benchmark::State& state, const std::string& label, bool remote) {
    Content& c = Shared();
    for (auto _ : state) {
        // A new loader for each iteration keeps loader objects from being reused, and puts
        // construction and the remote connection inside the timed region.
        content::Addressables loader(c.fixture->Config());
        if (remote)
            content::RemoteStorage(loader.Config()).Connect(loader);
        auto op = loader.LoadLabel(label);
        if (!contenttest::Pump([&] { return op->IsDone(); }) ||
            op->Status() != content::OperationStatus::Succeeded) {
            // SkipWithError does not leave the loop by itself, hence the return, which also skips
            // the byte count below.
            state.SkipWithError(op->Error().c_str());
            return;
        }
        benchmark::DoNotOptimize(op->Assets().size());
    }
    // One iteration counts 48 * 131072 = 6291456 bytes, the same as the plain reads.
    state.SetBytesProcessed(state.iterations() * kSamples * static_cast<int64_t>(kSampleBytes));
}

void BM_PlainReadsBaseline(benchmark::State& state) {
    Content& c = Shared();
    std::vector<char> buffer(kSampleBytes);
    for (auto _ : state) {
        for (const auto& f : c.files) {
            std::ifstream in(f, std::ios::binary);
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * kSamples * static_cast<int64_t>(kSampleBytes));
}
BENCHMARK(BM_PlainReadsBaseline)->Unit(benchmark::kMillisecond);

void BM_LoadLabelLocal(benchmark::State& state) {
    LoadLabel(state, "p", false);
}
BENCHMARK(BM_LoadLabelLocal)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadLabelFromCache(benchmark::State& state) {
    Content& c = Shared();
    {
        // Fill the cache once (file:// base, the default).
        content::Addressables loader(c.fixture->Config());
        content::RemoteStorage(loader.Config()).Connect(loader);
        auto op = loader.LoadLabel("r");
        contenttest::Pump([&] { return op->IsDone(); });
    }
    LoadLabel(state, "r", true);
}
// Wall time includes whatever the load spends waiting, which the CPU time of this thread would
// miss.
BENCHMARK(BM_LoadLabelFromCache)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256(benchmark::State& state) {
    auto bytes = contenttest::ContentFixture::MakeBytes(1 << 20, 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(content::Sha256::Hex(bytes.data(), bytes.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Sha256)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
