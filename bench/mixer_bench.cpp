// Offline renders of the W48 workload with the manual driver: 48000 Hz stereo in
// 512-frame blocks, 48 looping stereo sounds of 4 s at 44100 Hz (every voice resampled),
// 8 groups of 6 voices. "Voices" mixes the voices through the groups' volume stages only;
// "FullChain" adds a 48 dB/oct low-pass + high-pass equaliser per group and the master
// chain (simple low-pass, echo, flanger, distortion, tremolo, resonant low-pass, limiter,
// custom pass-through), all active. Each iteration renders one second of audio, so
// "x_realtime" is seconds of audio per CPU second. "FullChainVsVoices" renders both
// alternately and reports their ratio, measured under the same load.

#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "mixer/System.h"
#include "mixer/UnitParameters.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;
constexpr int kSourceRate = 44100;

// The loop bound is frames times channels because the samples are interleaved: 512 stereo frames
// are 1024 floats. The first and last parameters are left unread, which is why the unit can be
// created with a null user pointer.
mixer::Result PassThrough(void*, const float* in, float* out, unsigned frames, int channels, int*) {
    for (unsigned i = 0; i < frames * static_cast<unsigned>(channels); ++i)
        out[i] = in[i];
    return mixer::Result::Ok;
}

// Gives each index its own deterministic loop, so every run mixes the same material. Index steps
// are semitones above 55 Hz: index 12 gives 110 Hz and index 47 about 831 Hz. The right channel is
// tuned 1 % higher and takes the noise with the opposite sign, so the two channels differ.
std::vector<int16_t> MakeLoop(int index) {
    const int frames = kSourceRate * 4;
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    const double f = 55.0 * std::pow(2.0, index / 12.0);
    uint32_t noise = 12345u + static_cast<uint32_t>(index) * 7919u;
    for (int i = 0; i < frames; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on; a signed type
        // would overflow with undefined behaviour.
        noise = noise * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, so the division by 2^24 gives a value in [0, 1) and n
        // stays within ±0.025.
        const double n = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
        const double t = static_cast<double>(i) / kSourceRate;
        const double l = 0.15 * std::sin(2 * std::numbers::pi * f * t) + n;
        const double r = 0.15 * std::sin(2 * std::numbers::pi * f * 1.01 * t) - n;
        // The peak is at most 0.15 + 0.025 = 0.175, about 5734 after scaling, so the cast to 16
        // bits cannot overflow. Raising either amplitude must keep the sum below 1.
        pcm[2 * static_cast<size_t>(i)] = static_cast<int16_t>(l * 32767);
        pcm[2 * static_cast<size_t>(i) + 1] = static_cast<int16_t>(r * 32767);
    }
    return pcm;
}

// Owns a complete system whose setup and warm-up happen in the constructor, so a benchmark that
// builds it before its loop times nothing but rendering. The out buffer is overwritten by each
// block.
struct Workload {
    std::unique_ptr<mixer::System> system;
    std::vector<float> out;

    // The buffer holds 1024 floats, 512 frames of two channels, while RenderFrames is given the
    // size in frames; a larger block or more channels needs a larger buffer here.
    explicit Workload(bool fullChain) : out(kBlock * 2) {
        mixer::SystemSettings settings;
        settings.sampleRate = kRate;
        settings.blockFrames = kBlock;
        system = std::make_unique<mixer::System>(settings);
        mixer::System& s = *system;
        mixer::Group master;
        s.CreateGroup("master", &master);
        s.SetOutputGroup(master);
        std::vector<mixer::Sound> sounds;
        for (int i = 0; i < 48; ++i) {
            std::vector<int16_t> pcm = MakeLoop(i);
            mixer::Sound sound;
            // The length is passed in frames, half the number of samples: 352800 / 2 = 176400 for
            // 4 s.
            s.CreateSoundFromPcm(pcm.data(), pcm.size() / 2, 2, kSourceRate, true, &sound);
            sounds.push_back(sound);
        }
        for (int g = 0; g < 8; ++g) {
            mixer::Group group;
            s.CreateGroup("ch", &group);
            master.AddGroup(group);
            if (fullChain) {
                mixer::Unit eq;
                s.CreateUnit(mixer::UnitType::MultibandEq, &eq);
                eq.SetParameterInt(mixer::eq_param::AType,
                                   static_cast<int>(mixer::EqFilterType::LowPass48));
                // The corner must stay below half the output rate, here 24000 Hz.
                eq.SetParameterFloat(mixer::eq_param::AFrequency, 22000.0f);
                eq.SetParameterInt(mixer::eq_param::BType,
                                   static_cast<int>(mixer::EqFilterType::HighPass48));
                eq.SetParameterFloat(mixer::eq_param::BFrequency, 20.0f);
                group.AddUnit(0, eq);
            }
            for (int v = 0; v < 6; ++v) {
                mixer::Voice voice;
                // g * 6 + v runs from 0 to 47, so every sound is played exactly once; changing the
                // number of groups or voices means changing the 48 above as well.
                s.PlaySound(sounds[static_cast<size_t>(g * 6 + v)], group, false, &voice);
                voice.SetVolume(0.5f);
            }
        }
        if (fullChain) {
            // Adds at index 0 every time, so the order of the calls below decides the order of the
            // chain. It returns the handle, which lets the caller set parameters on a unit that is
            // already in the master group.
            auto add = [&](mixer::UnitType type) {
                mixer::Unit u;
                s.CreateUnit(type, &u);
                master.AddUnit(0, u);
                return u;
            };
            add(mixer::UnitType::LowPassSimple).SetParameterFloat(0, 9000.0f);
            mixer::Unit echo = add(mixer::UnitType::Echo);
            echo.SetParameterFloat(mixer::echo_param::Delay, 300.0f);
            echo.SetParameterFloat(mixer::echo_param::WetLevel, -6.0f);
            add(mixer::UnitType::Flanger).SetParameterFloat(mixer::flanger_param::Rate, 0.5f);
            add(mixer::UnitType::Distortion).SetParameterFloat(0, 0.3f);
            add(mixer::UnitType::Tremolo).SetParameterFloat(0, 4.0f);
            mixer::Unit res = add(mixer::UnitType::LowPassResonant);
            res.SetParameterFloat(0, 5000.0f);
            res.SetParameterFloat(1, 2.0f);
            add(mixer::UnitType::Limiter);
            mixer::Unit tap;
            s.CreateCustomUnit(&PassThrough, nullptr, &tap);
            master.AddUnit(0, tap);
        }
        // Started only when the whole graph stands. The 0.1 s rendered next keeps the cost of the
        // first blocks out of the measurement.
        s.Start(mixer::DriverKind::Manual);
        RenderSeconds(0.1);
    }

    // Rounds down to whole blocks: 0.1 s is 9.375 blocks, so 9 are rendered (0.096 s). Anything
    // shorter than one block, such as 0.01 s, renders nothing.
    void RenderSeconds(double seconds) {
        const int blocks = static_cast<int>(seconds * kRate / kBlock);
        for (int b = 0; b < blocks; ++b)
            system->RenderFrames(kBlock, out.data());
    }
};

void Render(benchmark::State& state, bool fullChain) {
    Workload w(fullChain);
    const int blocksPerSecond = kRate / kBlock;  // 93 blocks = 0.992 s
    // Uses the audio really rendered, after the division above has rounded down; counting a full
    // second would overstate the speed by about 0.8 %.
    const double secondsPerIteration = static_cast<double>(blocksPerSecond) * kBlock / kRate;
    for (auto _ : state) {
        for (int b = 0; b < blocksPerSecond; ++b)
            w.system->RenderFrames(kBlock, w.out.data());
        // The two calls make the compiler treat the buffer as read, so it cannot drop the writes
        // to it.
        benchmark::DoNotOptimize(w.out.data());
        benchmark::ClobberMemory();
    }
    // The library multiplies the value by the iterations and divides by the CPU time: 10 ms per
    // iteration gives 0.992 / 0.01 = 99.2.
    state.counters["x_realtime"] =
        benchmark::Counter(secondsPerIteration, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_W48_Voices(benchmark::State& state) {
    Render(state, false);
}
void BM_W48_FullChain(benchmark::State& state) {
    Render(state, true);
}

// CPU time of the calling thread, so waiting and preemption do not count, and neither does work
// done on other threads. Only differences between two readings mean anything.
double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Both workloads rendered alternately, a tenth of a second each, so that the ratio of the
// full chain to the voices-only baseline is measured under the same machine load.
void BM_W48_FullChainVsVoices(benchmark::State& state) {
    Workload voices(false), full(true);
    // Integer division twice: 48000 / 512 = 93, then 93 / 10 = 9 blocks, or 0.096 s for each side
    // per iteration.
    constexpr int kBlocks = kRate / kBlock / 10;
    double tVoices = 0, tFull = 0, audio = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        for (int b = 0; b < kBlocks; ++b)
            voices.system->RenderFrames(kBlock, voices.out.data());
        // One reading ends the first span and starts the second, so no time between them is lost
        // or counted twice.
        const double t1 = ThreadSeconds();
        for (int b = 0; b < kBlocks; ++b)
            full.system->RenderFrames(kBlock, full.out.data());
        const double t2 = ThreadSeconds();
        tVoices += t1 - t0;
        tFull += t2 - t1;
        audio += static_cast<double>(kBlocks) * kBlock / kRate;
    }
    state.counters["voices_x"] = audio / tVoices;
    state.counters["full_x"] = audio / tFull;
    // The ratio of the two speeds, full_x / voices_x, in which the audio length cancels out. If
    // the voices take 1 s and the full chain 2 s, it is 0.5: a lower value means a costlier chain.
    state.counters["full_over_voices"] = tVoices / tFull;
}

}  // namespace

BENCHMARK(BM_W48_Voices)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_W48_FullChain)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_W48_FullChainVsVoices)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_MAIN();
