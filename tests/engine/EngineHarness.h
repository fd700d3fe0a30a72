#pragma once
// Runs a sound engine on a manual-driver mixer in virtual time, frame by frame, as the
// app does: clock, the frame's audio, posted work and timers, mixer read-backs, Tick.
// Every rendered sample is kept so tests can measure what was heard.

#include <functional>
#include <memory>
#include <vector>

#include "engine/SoundEngineController.h"
#include "mixer/System.h"

namespace enginetest {

class EngineHarness {
  public:
    static constexpr int kRate = 48000;
    static constexpr int kFramesPerTick = kRate / 60;

    // blockFrames: the mixer's largest block (the app's default is 256).
    explicit EngineHarness(int blockFrames = 256);
    ~EngineHarness();

    mixer::System& System() { return *_system; }
    engine::SoundEngineController& Engine() { return *_engine; }
    void MakeEngine(int x, int y, int bpm);

    // One frame: clock, 800 audio frames, dispatcher, mixer update, Tick.
    void Frame();
    void Frames(int n);
    bool FramesUntil(const std::function<bool()>& pred, int maxFrames);
    // Frames until pred holds, for waits on the workers (decoding, the MP3 writer): bounded
    // by the wall clock, not by frames (testsupport::RunFramesUntil).
    bool WaitUntil(const std::function<bool()>& pred);

    // The output so far, interleaved stereo at kRate.
    const std::vector<float>& Output() const { return _output; }
    size_t OutputFrames() const { return _output.size() / 2; }
    double OutputSeconds() const { return static_cast<double>(OutputFrames()) / kRate; }

  private:
    std::unique_ptr<mixer::System> _system;
    std::unique_ptr<engine::SoundEngineController> _engine;
    std::vector<float> _output;
    std::vector<float> _block;
};

// Energy of a frequency in a window of the left channel (Goertzel), as the amplitude of
// a sine of that frequency.
float ToneLevel(const std::vector<float>& stereo, size_t startFrame, size_t frames, float hz,
                int rate = EngineHarness::kRate);
// First frame from `from` on where the tone's level (20 ms windows, 5 ms hop) exceeds
// `threshold`; -1 if never.
long FirstFrameWithTone(const std::vector<float>& stereo, size_t from, float hz, float threshold,
                        int rate = EngineHarness::kRate);
float Rms(const std::vector<float>& stereo, size_t startFrame, size_t frames);

}  // namespace enginetest
