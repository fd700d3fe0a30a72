// Lateness of a loop launch: frames between the bar line (where the sync loop reaches the
// boundary) and the first frame the launched loop is heard, over 200 bar positions spread
// across the last three quarters of a 2 s loop, at 48000 Hz with 256-frame blocks and 60 frames a
// second (800 audio frames each), rendered as the app does: the frame's audio first, then the tick,
// then the mixer's Update.
//   FrameTick: the tick that first sees the sync loop past the boundary sets the volume
//              (the engine before sample-accurate launches).
//   Scheduled: a press half a bar ahead schedules the volume on the boundary.
// Counters: late_mean, late_max, late_min (frames). Run as <build>/bench/launch_bench.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mixer/Schedule.h"
#include "mixer/System.h"

namespace {

constexpr int kRate = 48000;
constexpr int kTick = kRate / 60;
constexpr uint32_t kLoop = 2 * kRate;  // a bar at 120 BPM
constexpr int kTrials = 200;

// One launch at boundary `at`; returns how many frames after it the loop was first heard.
long Launch(bool scheduled, uint32_t at) {
    mixer::SystemSettings settings;
    settings.sampleRate = kRate;
    settings.blockFrames = 256;
    mixer::System system(settings);
    system.Start(mixer::DriverKind::Manual);
    std::vector<int16_t> silent(kLoop, 0), level(kLoop, 8192);
    mixer::Sound syncSound, loopSound;
    system.CreateSoundFromPcm(silent.data(), kLoop, 1, kRate, true, &syncSound);
    system.CreateSoundFromPcm(level.data(), kLoop, 1, kRate, true, &loopSound);
    mixer::Voice sync, loop;
    system.PlaySound(syncSound, system.MasterGroup(), false, &sync);
    system.PlaySound(loopSound, system.MasterGroup(), true, &loop);
    loop.SetVolume(0.0f);
    loop.SetPaused(false);
    system.Update();
    std::vector<float> block(2 * kTick);
    long rendered = 0, heard = -1;
    bool set = false;
    uint32_t last = 0;
    while (heard < 0 && rendered < 3 * static_cast<long>(kLoop)) {
        system.RenderFrames(kTick, block.data());
        for (int i = 0; i < kTick && heard < 0; ++i)
            if (block[2 * static_cast<size_t>(i)] != 0.0f)
                heard = rendered + i;
        rendered += kTick;
        uint32_t pos = 0;
        sync.GetPosition(&pos, mixer::TimeUnit::PcmFrames);
        if (!set) {
            if (scheduled && pos + kLoop / 4 >= at && pos < at) {
                loop.SetVolumeAt(1.0f, mixer::Schedule{sync, at, 0});
                set = true;
            } else if (!scheduled && last < at && pos >= at) {
                loop.SetVolume(1.0f);
                set = true;
            }
        }
        last = pos;
        system.Update();
    }
    return heard - static_cast<long>(at);
}

void Run(benchmark::State& state, bool scheduled) {
    std::vector<long> late;
    for (auto _ : state) {
        late.clear();
        for (int t = 0; t < kTrials; ++t)
            late.push_back(
                Launch(scheduled, kLoop / 4 + (static_cast<uint32_t>(t) * 379) % (kLoop * 3 / 4)));
    }
    double sum = 0;
    for (long l : late)
        sum += static_cast<double>(l);
    state.counters["late_mean"] = sum / static_cast<double>(late.size());
    state.counters["late_max"] = static_cast<double>(*std::max_element(late.begin(), late.end()));
    state.counters["late_min"] = static_cast<double>(*std::min_element(late.begin(), late.end()));
}

void BM_Launch_FrameTick(benchmark::State& state) {
    Run(state, false);
}
void BM_Launch_Scheduled(benchmark::State& state) {
    Run(state, true);
}

}  // namespace

BENCHMARK(BM_Launch_FrameTick)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Launch_Scheduled)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
