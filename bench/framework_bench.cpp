// Framework costs: a signal sent to three receivers (against three direct virtual calls as
// the baseline), key/value store reads and durable writes, and encoding/decoding a
// data-store record.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "framework/DataSaver.h"
#include "framework/IReceive.h"
#include "framework/ToolSignals.h"
#include "os/KeyValueStore.h"

namespace {

// Measures signal dispatch, key/value access and record coding, each in a separate benchmark. The
// two dispatch benchmarks feed the same beat sequence to three Listener objects, so the difference
// between them is the cost of going through the bus. The store benchmarks each work in a fresh
// temporary directory and delete it afterwards.
struct SignalTick {
    int beat = 0;
};

// The running sum is read after the timed loop, which gives every handled signal a visible result.
class Listener : public framework::Receives<SignalTick> {
  public:
    void HandleSignal(const SignalTick& s) override { sum += s.beat; }
    int64_t sum = 0;
};

void BM_DirectCalls(benchmark::State& state) {
    Listener a, b, c;
    framework::IReceive<SignalTick>* targets[3] = {&a, &b, &c};
    int beat = 0;
    for (auto _ : state) {
        // The mask cycles beat through 0, 1, 2, 3, so four iterations add 6 to each listener.
        SignalTick s{beat++ & 3};
        for (auto* t : targets)
            t->HandleSignal(s);
    }
    benchmark::DoNotOptimize(a.sum + b.sum + c.sum);
}
BENCHMARK(BM_DirectCalls);

void BM_SignalSendThreeReceivers(benchmark::State& state) {
    framework::ToolSignals bus;
    Listener a, b, c;
    bus.Add(&a);
    bus.Add(&b);
    bus.Add(&c);
    int beat = 0;
    for (auto _ : state)
        bus.Send(SignalTick{beat++ & 3});
    benchmark::DoNotOptimize(a.sum + b.sum + c.sum);
}
BENCHMARK(BM_SignalSendThreeReceivers);

// Returns a file path inside a new directory of its own, so callers remove parent_path() and take
// anything written beside the database with it.
std::filesystem::path TempDb() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lg-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        abort();
    return std::filesystem::path(pattern) / "settings.sqlite";
}

void BM_KeyValueGetInt(benchmark::State& state) {
    auto file = TempDb();
    {
        // The inner scope destroys the store before its directory is removed.
        os::KeyValueStore store(file);
        store.SetInt("reclen_My Jam", 123456);
        for (auto _ : state)
            benchmark::DoNotOptimize(store.GetInt("reclen_My Jam"));
    }
    std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_KeyValueGetInt);

void BM_KeyValueSetIntDurable(benchmark::State& state) {
    auto file = TempDb();
    {
        os::KeyValueStore store(file);
        // The counter makes each write in a run store a different value from the one before.
        int64_t i = 0;
        for (auto _ : state)
            store.SetInt("last_loaded_preset_index", i++);
    }
    std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_KeyValueSetIntDurable)->UseRealTime();

void BM_DataSaverRecordRoundTrip(benchmark::State& state) {
    std::string payload(static_cast<size_t>(state.range(0)), 'p');
    for (auto _ : state) {
        std::string record = framework::DataSaver::EncodeRecord("bench::Jam", payload);
        benchmark::DoNotOptimize(framework::DataSaver::DecodeRecord(record, "bench::Jam", "bench"));
    }
    // Payload bytes count once per round trip, although each is both encoded and decoded: 10
    // iterations at 256 report 2560.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DataSaverRecordRoundTrip)->Arg(256)->Arg(64 * 1024);

}  // namespace

BENCHMARK_MAIN();
