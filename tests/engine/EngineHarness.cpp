#include "EngineHarness.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "core/Dispatcher.h"
#include "core/FrameClock.h"
#include "engine/AudioRuntime.h"
#include "support/RealWork.h"

namespace enginetest {

EngineHarness::EngineHarness(int blockFrames, int framesPerTick) : _framesPerTick(framesPerTick) {
    mixer::SystemSettings settings;
    settings.sampleRate = kRate;
    settings.blockFrames = blockFrames;
    _system = std::make_unique<mixer::System>(settings);
    _system->Start(mixer::DriverKind::Manual);
    engine::AudioRuntime::SetSystem(_system.get());
    _block.resize(static_cast<size_t>(_framesPerTick) * 2);
}

EngineHarness::~EngineHarness() {
    if (_engine)
        _engine->Release();
    _engine.reset();
    // A take the release or a cancelled count-in handed to a worker finishes when the main
    // thread resumes its flow. The next test's start drops whatever is posted, so a flow
    // resumed after this harness is gone would leave the take counted as finishing for the
    // rest of the process: the frames run here until it is done.
    testsupport::RunFramesUntil(
        [] { return !engine::SoundEngineController::IsFinishingReleasedRecord(); },
        [this] { Frame(); });
    _system->Update();
    _system->Stop();
    engine::AudioRuntime::SetSystem(nullptr);
}

void EngineHarness::MakeEngine(int x, int y, int bpm) {
    _engine = std::make_unique<engine::SoundEngineController>(x, y, bpm);
}

void EngineHarness::Frame() {
    core::FrameClock::Instance().BeginFrame();
    // Faster than real time: the MP3 encoder gets to catch up rather than lose blocks.
    while (!engine::SoundEngineController::RecorderHasRoomFor(_framesPerTick))
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    _system->RenderFrames(_framesPerTick, _block.data());
    _output.insert(_output.end(), _block.begin(), _block.end());
    core::Dispatcher::Instance().Drain();
    _system->Update();
    if (_engine)
        _engine->Tick();
}

void EngineHarness::Frames(int n) {
    for (int i = 0; i < n; ++i)
        Frame();
}

bool EngineHarness::FramesUntil(const std::function<bool()>& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (pred())
            return true;
        Frame();
    }
    return pred();
}

bool EngineHarness::WaitUntil(const std::function<bool()>& pred) {
    return testsupport::RunFramesUntil(pred, [this] { Frame(); });
}

float ToneLevel(const std::vector<float>& stereo, size_t startFrame, size_t frames, float hz,
                int rate) {
    const size_t total = stereo.size() / 2;
    if (startFrame >= total)
        return 0.0f;
    if (startFrame + frames > total)
        frames = total - startFrame;
    const double w = 2.0 * 3.141592653589793 * hz / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < frames; ++i) {
        double s0 = stereo[2 * (startFrame + i)] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return static_cast<float>(2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(frames));
}

long FirstFrameWithTone(const std::vector<float>& stereo, size_t from, float hz, float threshold,
                        int rate) {
    const size_t window = static_cast<size_t>(rate) / 50;
    const size_t hop = static_cast<size_t>(rate) / 200;
    const size_t total = stereo.size() / 2;
    for (size_t f = from; f + window <= total; f += hop) {
        if (ToneLevel(stereo, f, window, hz, rate) > threshold)
            return static_cast<long>(f);
    }
    return -1;
}

float Rms(const std::vector<float>& stereo, size_t startFrame, size_t frames) {
    const size_t total = stereo.size() / 2;
    if (startFrame >= total)
        return 0.0f;
    if (startFrame + frames > total)
        frames = total - startFrame;
    double sum = 0;
    for (size_t i = 0; i < frames; ++i) {
        double l = stereo[2 * (startFrame + i)], r = stereo[2 * (startFrame + i) + 1];
        sum += 0.5 * (l * l + r * r);
    }
    return frames ? static_cast<float>(std::sqrt(sum / frames)) : 0.0f;
}

}  // namespace enginetest
