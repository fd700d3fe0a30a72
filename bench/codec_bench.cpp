// Codec throughput, reported as "x_realtime" (seconds of audio handled per second of CPU
// or wall time): Ogg Vorbis decoding of a sample, and MP3 encoding of a recording through
// Mp3FileWriter against the bare LAME encoder in memory as the baseline.

#include <benchmark/benchmark.h>
#include <lame/lame.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "TestSignals.h"
#include "codec/Mp3FileWriter.h"
#include "codec/OggVorbisDecoder.h"

namespace {

constexpr int kRate = 48000;

// Music-like material: a chord with a little noise, so the encoders do real work.
std::vector<int16_t> Material(int channels, double seconds) {
    const size_t frames = static_cast<size_t>(kRate * seconds);
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 600.0);
    std::vector<int16_t> out(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        for (int c = 0; c < channels; ++c) {
            const double v = 5000.0 * std::sin(2 * M_PI * 220.0 * t) +
                             4000.0 * std::sin(2 * M_PI * (277.2 + c) * t) +
                             3000.0 * std::sin(2 * M_PI * 329.6 * t) + noise(rng);
            out[i * channels + c] = static_cast<int16_t>(std::lround(v));
        }
    }
    return out;
}

void BM_DecodeOggVorbis(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    const double seconds = 8.0;  // a typical two-bar loop at 120 BPM is 4 s
    const auto ogg = codectest::EncodeOggVorbis(Material(channels, seconds), kRate, channels);
    for (auto _ : state) {
        auto pcm = codec::DecodeOggVorbis(ogg.data(), ogg.size());
        benchmark::DoNotOptimize(pcm.samples.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ogg.size()));
}
BENCHMARK(BM_DecodeOggVorbis)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Baseline: LAME alone, same settings, output kept in memory.
void BM_LameEncodeInMemory(benchmark::State& state) {
    const double seconds = 10.0;
    auto pcm = Material(2, seconds);
    const size_t frames = pcm.size() / 2;
    std::vector<unsigned char> out(frames * 5 / 4 + 7200);
    for (auto _ : state) {
        lame_global_flags* lame = lame_init();
        lame_set_num_channels(lame, 2);
        lame_set_in_samplerate(lame, kRate);
        lame_set_preset(lame, 256);
        lame_set_VBR(lame, vbr_abr);
        lame_set_VBR_mean_bitrate_kbps(lame, 256);
        lame_init_params(lame);
        size_t bytes = 0;
        for (size_t at = 0; at < frames; at += 1024) {
            const int n = static_cast<int>(std::min<size_t>(1024, frames - at));
            const int r =
                lame_encode_buffer_interleaved(lame, pcm.data() + at * 2, n, out.data() + bytes,
                                               static_cast<int>(out.size() - bytes));
            bytes += static_cast<size_t>(std::max(r, 0));
        }
        bytes += static_cast<size_t>(std::max(
            lame_encode_flush(lame, out.data() + bytes, static_cast<int>(out.size() - bytes)), 0));
        benchmark::DoNotOptimize(bytes);
        lame_close(lame);
    }
    state.counters["x_realtime"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LameEncodeInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// The recorder's path: 1024-frame blocks handed over as the mixer would, encoded by the
// writer's worker, written to a file, finished with the LAME tag and synced on Dispose.
void BM_Mp3FileWriter(benchmark::State& state) {
    const double seconds = 10.0;
    const auto pcm = Material(2, seconds);
    const size_t frames = pcm.size() / 2;
    const auto path = std::filesystem::temp_directory_path() /
                      ("codec_bench_" + std::to_string(getpid()) + ".mp3");
    uint64_t dropped = 0;
    for (auto _ : state) {
        codec::Mp3FileWriter writer(path.string(), codec::WaveFormat::Pcm16(kRate, 2), 256);
        size_t sinceFlush = 0;
        for (size_t at = 0; at < frames; at += 1024) {
            const size_t n = std::min<size_t>(1024, frames - at);
            writer.Write(reinterpret_cast<const uint8_t*>(pcm.data() + at * 2), n * 4);
            // Faster than real time, so keep the burst within the queue.
            if ((sinceFlush += n) >= static_cast<size_t>(4 * kRate)) {
                writer.Flush();
                sinceFlush = 0;
            }
        }
        writer.Dispose();
        dropped += writer.DroppedBlocks();
    }
    std::filesystem::remove(path);
    state.counters["x_realtime"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["dropped_blocks"] = static_cast<double>(dropped);
}
BENCHMARK(BM_Mp3FileWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

// Producer side only: the cost of one Write of a 1024-frame block on the mixer thread.
void BM_Mp3FileWriterWriteCall(benchmark::State& state) {
    const auto pcm = Material(2, 1024.0 / kRate);
    const auto path = std::filesystem::temp_directory_path() /
                      ("codec_bench_w_" + std::to_string(getpid()) + ".mp3");
    codec::Mp3FileWriter writer(path.string(), codec::WaveFormat::Pcm16(kRate, 2), 256);
    size_t inQueue = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(writer.Write(reinterpret_cast<const uint8_t*>(pcm.data()), 4096));
        if (++inQueue == 256) {  // about 5 s of audio
            state.PauseTiming();
            writer.Flush();
            inQueue = 0;
            state.ResumeTiming();
        }
    }
    writer.Dispose();
    std::filesystem::remove(path);
}
// A fixed count: each pause encodes seconds of audio, which must not multiply.
BENCHMARK(BM_Mp3FileWriterWriteCall)->Iterations(4096);

}  // namespace

BENCHMARK_MAIN();
