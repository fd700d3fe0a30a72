#include "app/AudioHost.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/MainLoop.h"
#include "os/ClipPlayer.h"

#if LOOPGRID_APP_HAS_MIXER
#include "engine/AudioRuntime.h"
#include "engine/SoundEngineController.h"
#include "mixer/System.h"
#endif

namespace app {

struct AudioHost::Impl {
#if LOOPGRID_APP_HAS_MIXER
    std::unique_ptr<mixer::System> system;
    core::Event<>::Token beforeDrain{};
    bool subscribed = false;
    bool stopped = false;
    int64_t renderedFrames = 0;
#endif
};

AudioHost::AudioHost([[maybe_unused]] bool virtualTime, [[maybe_unused]] bool headless)
    : _impl(std::make_unique<Impl>()) {
#if LOOPGRID_APP_HAS_MIXER
    _impl->system = std::make_unique<mixer::System>();
    mixer::System& system = *_impl->system;
    if (virtualTime) {
        system.Start(mixer::DriverKind::Manual);
        // Render the audio of the clock's elapsed time, so rounding never drifts.
        _impl->beforeDrain = core::MainLoop::BeforeDrain().Subscribe([this] {
            mixer::System& s = *_impl->system;
            double seconds = core::FrameClock::Instance().TimeSinceStart();
            auto target =
                static_cast<int64_t>(std::floor(seconds * s.Settings().sampleRate + 1e-6));
            int frames = static_cast<int>(target - _impl->renderedFrames);
            if (frames > 0) {
                s.RenderFrames(frames, nullptr);
                _impl->renderedFrames = target;
            }
        });
        _impl->subscribed = true;
    } else if (headless) {
        system.Start(mixer::DriverKind::Null);
    } else if (system.Start(mixer::DriverKind::Sdl) != mixer::Result::Ok) {
        // No device (the mixer logs why): keep mixing in real time, without output.
        system.Start(mixer::DriverKind::Null);
    }
    engine::AudioRuntime::SetSystem(&system);
    // Recordings play beside the sound engine, on the same output.
    os::ClipPlayer::SetSystem(&system);
#endif
}

AudioHost::~AudioHost() {
    Stop();
}

void AudioHost::Stop() {
#if LOOPGRID_APP_HAS_MIXER
    if (_impl->stopped)
        return;
    _impl->stopped = true;
    if (_impl->subscribed)
        core::MainLoop::BeforeDrain().Unsubscribe(_impl->beforeDrain);
    _impl->subscribed = false;
    engine::AudioRuntime::SetSystem(nullptr);
    // Players still alive let go of their clips while the system can take them back.
    os::ClipPlayer::SetSystem(nullptr);
    _impl->system->Stop();
#endif
}

void AudioHost::Update() {
#if LOOPGRID_APP_HAS_MIXER
    if (_impl->stopped)
        return;
    _impl->system->Update();
#endif
}

void AudioHost::FinishRecordingsForExit() {
#if LOOPGRID_APP_HAS_MIXER
    const int finished = engine::SoundEngineController::FinishRecordingsForExit();
    if (finished > 0)
        core::Log::Infof("quit: {} recording file(s) closed", finished);
    // A take cut short by the release may be in a worker's hands: its writer is finished
    // there, and the count drops when that worker's result reaches the main thread. The
    // writer's own work is bounded (what is queued, the tag, the close), so the wait is
    // too; the limit only guards against a broken writer.
    const auto start = std::chrono::steady_clock::now();
    while (engine::SoundEngineController::IsFinishingReleasedRecord() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        core::MainLoop::RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
#endif
}

bool AudioHost::Active() const {
#if LOOPGRID_APP_HAS_MIXER
    return true;
#else
    return false;
#endif
}

}  // namespace app
