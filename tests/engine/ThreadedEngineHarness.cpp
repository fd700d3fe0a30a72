/*
 * Drives a sound engine from the calling thread while another thread keeps pulling audio blocks
 * from the same mixer. A test makes an engine, calls into it, runs frames, then waits for the
 * mixer before comparing voice positions. The frame count noted at each Update links the two
 * threads: the wait measures the render thread's progress from it. One stop flag ends the render
 * and load threads.
 */
#include "ThreadedEngineHarness.h"

#include <chrono>
#include <cmath>

#include "OggFixture.h"
#include "core/Dispatcher.h"
#include "core/FrameClock.h"
#include "engine/AudioRuntime.h"

namespace enginetest {

namespace {

using Clock = std::chrono::steady_clock;
// Deadlines only guard against a hang; no test measures how long anything takes.
constexpr auto kDeadline = std::chrono::seconds(60);

}  // namespace

ThreadedEngineHarness::ThreadedEngineHarness(int loadThreads) {
    mixer::SystemSettings settings;
    settings.sampleRate = kRate;
    settings.blockFrames = kBlockFrames;
    _system = std::make_unique<mixer::System>(settings);
    // The manual driver renders on whichever single thread calls RenderFrames: here the
    // render thread, standing in for a device.
    _system->Start(mixer::DriverKind::Manual);
    engine::AudioRuntime::SetSystem(_system.get());
    // Started last of the setup, since Render uses the system at once and needs it already
    // running.
    _renderThread = std::thread([this] { Render(); });
    for (int i = 0; i < loadThreads; ++i) {
        _load.emplace_back([this] {
            // volatile keeps the otherwise unused arithmetic from being optimised away, so the
            // thread really loads a core.
            volatile uint64_t x = 1;
            while (!_stop.load(std::memory_order_relaxed))
                x = x * 6364136223846793005ull + 1442695040888963407ull;
        });
    }
}

ThreadedEngineHarness::~ThreadedEngineHarness() {
    ReleaseEngine();
    _stop.store(true, std::memory_order_release);
    // Render calls into the system until it sees the flag, so it must be joined before Stop.
    _renderThread.join();
    for (auto& t : _load)
        t.join();
    _system->Update();
    _system->Stop();
    // Clears the raw pointer before the _system member is destroyed.
    engine::AudioRuntime::SetSystem(nullptr);
}

void ThreadedEngineHarness::Render() {
    std::vector<float> block(static_cast<size_t>(kBlockFrames) * 2);
    while (!_stop.load(std::memory_order_acquire)) {
        _system->RenderFrames(kBlockFrames, block.data());
        std::this_thread::yield();
    }
}

void ThreadedEngineHarness::MakeEngine(int x, int y, int bpm) {
    _engine = std::make_unique<engine::SoundEngineController>(x, y, bpm);
}

void ThreadedEngineHarness::ReleaseEngine() {
    if (!_engine)
        return;
    _engine->Release();
    _engine.reset();
    _system->Update();
}

void ThreadedEngineHarness::Frame() {
    core::FrameClock::Instance().BeginFrame();
    core::Dispatcher::Instance().Drain();
    _system->Update();
    // Taken before Tick, so WaitForMixer covers calls made before this Update, not those Tick
    // makes.
    _renderedAtUpdate = _system->RenderedFrames();
    if (_engine)
        _engine->Tick();
}

// A predicate that already holds runs no frame. The deadline is checked only between frames, so it
// can't interrupt a blocked one.
bool ThreadedEngineHarness::FramesUntil(const std::function<bool()>& pred) {
    const auto start = Clock::now();
    while (!pred()) {
        if (Clock::now() - start > kDeadline)
            return false;
        Frame();
        std::this_thread::yield();
    }
    return true;
}

bool ThreadedEngineHarness::WaitForMixer() {
    // The block under way at Update may have begun before it; the next one takes the
    // commands, and is published before the one after it counts its frames.
    const uint64_t target = _renderedAtUpdate + 3 * kBlockFrames;
    // With 6400 frames rendered at Update, the wait ends at 6400 + 3 * 64 = 6592.
    const auto start = Clock::now();
    while (_system->RenderedFrames() < target) {
        if (Clock::now() - start > kDeadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Needs a live engine; results keep the order of ids.
std::vector<uint32_t> ThreadedEngineHarness::Positions(const std::vector<int>& ids) {
    std::vector<mixer::Voice> voices;
    for (int id : ids)
        voices.push_back(_engine->VoiceOf(id));
    std::vector<uint32_t> positions(ids.size(), UINT32_MAX);
    _system->GetVoicePositions(voices.data(), voices.size(), positions.data(),
                               mixer::TimeUnit::PcmFrames);
    return positions;
}

const std::vector<uint8_t>& ShortLoopSample() {
    static const std::vector<uint8_t> bytes = [] {
        const int rate = 8000;
        std::vector<float> pcm(static_cast<size_t>(rate));
        // 220 Hz over one second is 220 whole cycles, so the loop's end meets its start without a
        // jump.
        for (size_t f = 0; f < pcm.size(); ++f)
            pcm[f] = 0.2f * static_cast<float>(std::sin(6.283185307179586 * 220.0 *
                                                        static_cast<double>(f) / rate));
        return EncodeOgg(pcm, 1, rate);
    }();
    return bytes;
}

}  // namespace enginetest
