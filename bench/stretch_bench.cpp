// Re-stretching the default kit's loops (house: 42 loops, 144 bars at 125 BPM, 4.6 minutes
// of audio at 44.1 kHz) to 80 % and 125 % of its tempo with engine::LoopStretcher's batches
// on the worker pool, wall clock from the start to the last loop, as the engine does on a
// tempo change. The baseline in the same run decodes the same loops on the same workers
// (what opening the kit costs). Run it on two cores: taskset -c 2,3 build/bench/stretch_bench

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "codec/OggVorbisDecoder.h"
#include "core/WorkerPool.h"
#include "engine/LoopStretcher.h"

namespace {

namespace fs = std::filesystem;

// Holds each loop twice, encoded for the decoding baseline and decoded for the stretcher; entry i
// of both vectors is the same loop. The seconds are the total length at the original tempo.
struct Kit {
    int bpm = 0;
    std::vector<std::vector<uint8_t>> ogg;  // the loops' files
    std::vector<engine::LoopStretcher::Loop> loops;
    double seconds = 0;
};

// Built on the first call and then shared by both benchmarks, which fetch it before their timed
// loops so that reading and decoding are not measured. If building throws, the static stays
// uninitialised and the next call tries again.
const Kit& House() {
    static const Kit kit = [] {
        Kit k;
        const fs::path dir = fs::path(LOOPGRID_CONTENT_DIR) / "presets" / "house";
        std::ifstream in(dir / "manifest.json");
        if (!in)
            throw std::runtime_error("no built house kit at " + dir.string());
        const nlohmann::json manifest = nlohmann::json::parse(in);
        k.bpm = manifest.at("bpm").get<int>();
        for (const auto& s : manifest.at("samples")) {
            if (s.at("type") != "LOOP")
                continue;
            const int id = s.at("id").get<int>();
            char prefix[8];
            // Ids are padded to two digits, so 7 becomes "07-". The dash ends the number: "12-"
            // does not match a file that starts with "123-".
            std::snprintf(prefix, sizeof prefix, "%02d-", id);
            for (const auto& f : fs::directory_iterator(dir / "samples")) {
                // Searching backwards from position 0 can match only at the start of the name, so
                // this is a prefix test.
                if (f.path().filename().string().rfind(prefix, 0) != 0)
                    continue;
                std::ifstream file(f.path(), std::ios::binary);
                k.ogg.emplace_back(std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>());
                codec::PcmBuffer pcm =
                    codec::DecodeOggVorbis(k.ogg.back().data(), k.ogg.back().size());
                auto samples = std::make_shared<std::vector<int16_t>>(std::move(pcm.samples));
                engine::LoopStretcher::Loop loop;
                loop.id = id;
                // This pointer shares ownership of the vector but points at its first sample, so
                // the audio lives as long as any copy of the loop. The vector must not be resized,
                // which could move the samples.
                loop.pcm.samples = std::shared_ptr<const int16_t>(samples, samples->data());
                loop.pcm.frames = samples->size() / static_cast<size_t>(pcm.channels);
                loop.pcm.channels = pcm.channels;
                loop.pcm.sampleRate = pcm.sampleRate;
                k.seconds += static_cast<double>(loop.pcm.frames) / pcm.sampleRate;
                k.loops.push_back(loop);
            }
        }
        return k;
    }();
    return kit;
}

void BM_RestretchKit(benchmark::State& state) {
    const Kit& kit = House();
    const auto tempo = static_cast<int32_t>(state.range(0));
    // A copy, because outFrames depends on the tempo and the kit is shared between runs. The
    // copied loops still point at the same audio.
    std::vector<engine::LoopStretcher::Loop> loops = kit.loops;
    for (auto& l : loops) {
        const double bar = engine::LoopStretcher::BarFrames(kit.bpm, l.pcm.sampleRate);
        // Whole bars times the new bar length, so loops with equally many bars come out equally
        // long. At 125 BPM a four-beat bar is 84672 frames at 44.1 kHz; at 80 % of the tempo it is
        // 105840, and a two-bar loop becomes 211680.
        l.outFrames = static_cast<size_t>(engine::LoopStretcher::BarsOf(l.pcm.frames, bar)) *
                      engine::LoopStretcher::NewBarFrames(bar, tempo);
    }
    for (auto _ : state) {
        auto batch = engine::LoopStretcher::Batch::Start(loops);
        // This thread only sleeps while the pool works, so its CPU time says little; the benchmark
        // is registered with UseRealTime for that reason. Polling can add about a millisecond to
        // an iteration.
        while (!batch->Finished())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!batch->Error().empty())
            state.SkipWithError(batch->Error().c_str());
    }
    state.counters["loops"] = static_cast<double>(loops.size());
    state.counters["x_realtime"] = benchmark::Counter(
        kit.seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RestretchKit)
    ->Arg(80)
    ->Arg(125)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Baseline: decoding the same loops on the same workers.
void BM_DecodeKitLoops(benchmark::State& state) {
    const Kit& kit = House();
    for (auto _ : state) {
        // The jobs hold a reference to this counter, so the wait below must see every job counted
        // before the iteration ends and destroys it.
        std::atomic<size_t> done{0};
        for (const auto& ogg : kit.ogg)
            core::WorkerPool::Instance().Submit([&ogg, &done] {
                auto pcm = codec::DecodeOggVorbis(ogg.data(), ogg.size());
                benchmark::DoNotOptimize(pcm.samples.data());
                // Counted last, after the job's other work is done.
                done.fetch_add(1);
            });
        while (done.load() < kit.ogg.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.counters["x_realtime"] = benchmark::Counter(
        kit.seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeKitLoops)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the pool is shut down after the last benchmark and
// before static objects such as the kit are destroyed.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    core::WorkerPool::Shutdown();
    return 0;
}
