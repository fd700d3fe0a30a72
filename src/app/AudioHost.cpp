#include "app/AudioHost.h"

#include <algorithm>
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

namespace {

// The default buffer steps up when the output runs dry this often in its first seconds,
// counted after a warm-up that lets the start-up's own bursts (decoding, first frames) pass.
constexpr int kProbeSeconds = 10;
constexpr int64_t kWarmUpNs = 2000000000;
constexpr uint64_t kProbeUnderruns = 3;

}  // namespace

bool AudioHost::IsBufferSize(int frames) {
    return std::find(kBufferSizes.begin(), kBufferSizes.end(), frames) != kBufferSizes.end();
}

struct AudioHost::Impl {
    bool virtualTime = false;
    bool probing = false;  // the default size: may step up while the output runs dry
    int64_t probeStartNs = 0;
    uint64_t probeUnderruns = 0;
    uint64_t loggedUnderruns = 0;
    int64_t lastLogNs = 0;
    bool loggedScheduling = false;  // since the driver last started
#if LOOPGRID_APP_HAS_MIXER
    std::unique_ptr<mixer::System> system;
    core::Event<>::Token beforeDrain{};
    bool subscribed = false;
    bool stopped = false;
    int64_t renderedFrames = 0;
#endif
};

AudioHost::AudioHost([[maybe_unused]] bool virtualTime, [[maybe_unused]] bool headless,
                     [[maybe_unused]] int bufferFrames)
    : _impl(std::make_unique<Impl>()) {
    _impl->virtualTime = virtualTime;
#if LOOPGRID_APP_HAS_MIXER
    mixer::SystemSettings settings;
    // Virtual time keeps the size too, though its manual driver renders what each clock
    // step asks for: a scripted run shows and changes the choice as a real one does.
    settings.bufferFrames = bufferFrames == 0 ? kDefaultBufferFrames : bufferFrames;
    if (!virtualTime) {
        // Blocks as large as the largest buffer, so a reopening never resizes the graph;
        // virtual time keeps the blocks it always had (its renders are compared).
        settings.blockFrames = kBufferSizes.back();
        _impl->probing = bufferFrames == 0;
    }
    _impl->system = std::make_unique<mixer::System>(settings);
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
    if (!virtualTime)
        core::Log::Infof("audio: output buffer {} frames ({:.1f} ms){}", system.BufferFrames(),
                         1000.0 * system.BufferFrames() / system.Settings().sampleRate,
                         _impl->probing ? ", the default" : "");
    _impl->probeStartNs = core::FrameClock::Instance().NowNs();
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
    if (_impl->virtualTime)
        return;
    // One line for what the mixer's thread got, once it has asked (after every start).
    const bool asked = _impl->system->Scheduling().kind != mixer::MixerScheduling::Kind::kNotYet;
    if (asked && !_impl->loggedScheduling)
        core::Log::Infof("audio: the mixer thread runs at {}", MixerScheduling(false));
    _impl->loggedScheduling = asked;
    const uint64_t underruns = _impl->system->Underruns();
    const int64_t now = core::FrameClock::Instance().NowNs();
    // One line a second at most while the output runs dry.
    if (underruns != _impl->loggedUnderruns && now - _impl->lastLogNs >= 1000000000) {
        core::Log::Warningf("audio: {} underruns (total {}) at {} frames a buffer",
                            underruns - _impl->loggedUnderruns, underruns, BufferFrames());
        _impl->loggedUnderruns = underruns;
        _impl->lastLogNs = now;
    }
    if (_impl->probing) {
        if (now - _impl->probeStartNs < kWarmUpNs) {
            _impl->probeUnderruns = underruns;
        } else if (now - _impl->probeStartNs > kWarmUpNs + int64_t{kProbeSeconds} * 1000000000) {
            _impl->probing = false;
        } else if (underruns - _impl->probeUnderruns >= kProbeUnderruns) {
            auto next = std::upper_bound(kBufferSizes.begin(), kBufferSizes.end(), BufferFrames());
            if (next == kBufferSizes.end()) {
                _impl->probing = false;
            } else {
                core::Log::Warningf("audio: the output runs dry at {} frames; trying {}",
                                    BufferFrames(), *next);
                _impl->system->SetBufferFrames(*next);
                _impl->probeUnderruns = _impl->system->Underruns();
                _impl->probeStartNs = now;
            }
        }
    }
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

void AudioHost::LogOutputStats() const {
#if LOOPGRID_APP_HAS_MIXER
    core::Log::Infof(
        "audio: {} blocks mixed, worst block {:.3f} ms, {} underruns at {} frames a "
        "buffer",
        _impl->system->RenderCalls(), static_cast<double>(_impl->system->WorstRenderNs()) * 1e-6,
        _impl->system->Underruns(), BufferFrames());
#endif
}

bool AudioHost::Active() const {
#if LOOPGRID_APP_HAS_MIXER
    return true;
#else
    return false;
#endif
}

bool AudioHost::SetBufferFrames([[maybe_unused]] int frames) {
#if LOOPGRID_APP_HAS_MIXER
    if (!IsBufferSize(frames))
        return false;
    _impl->probing = false;
    if (frames == BufferFrames())
        return true;
    // The manual driver of virtual time only keeps the size.
    if (_impl->system->SetBufferFrames(frames) != mixer::Result::Ok)
        return false;
    core::Log::Infof("audio: output buffer {} frames ({:.1f} ms)", BufferFrames(),
                     1000.0 * BufferFrames() / SampleRate());
    return true;
#else
    return false;
#endif
}

int AudioHost::BufferFrames() const {
#if LOOPGRID_APP_HAS_MIXER
    return _impl->system->BufferFrames();
#else
    return 0;
#endif
}

uint64_t AudioHost::Underruns() const {
#if LOOPGRID_APP_HAS_MIXER
    return _impl->system->Underruns();
#else
    return 0;
#endif
}

std::string AudioHost::MixerScheduling(bool brief) const {
#if LOOPGRID_APP_HAS_MIXER
    const mixer::MixerScheduling got = _impl->system->Scheduling();
    if (got.kind == mixer::MixerScheduling::Kind::kNotYet)
        return {};
    return got.Describe(brief);
#else
    (void)brief;
    return {};
#endif
}

int AudioHost::SampleRate() const {
#if LOOPGRID_APP_HAS_MIXER
    return _impl->system->Settings().sampleRate;
#else
    return 0;
#endif
}

}  // namespace app
