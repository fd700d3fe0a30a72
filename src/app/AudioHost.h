#pragma once
// The process's audio mixing system, owned by the app for the whole run and handed to the
// sound engine (engine::AudioRuntime) and to the clip players of recordings
// (os::ClipPlayer), which play on a side output beside the engine's graph. Real time: the
// SDL audio device pulls the mix (a real-time null driver when there is no device), with
// the output buffer of the preferences (kBufferSizes); underruns are counted and logged.
// Virtual time: the manual driver, and core::MainLoop::BeforeDrain renders exactly the
// audio frames of each frame's clock step, before that frame's posted work, timers and
// updates run. Headless real-time runs mix with the real-time null driver: nobody listens,
// and no audio device is taken.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace app {

class AudioHost {
  public:
    // The output buffer sizes offered, in frames; the first one that runs without
    // underruns from kDefaultBufferFrames up is the default.
    static constexpr std::array<int, 5> kBufferSizes{64, 128, 256, 512, 1024};
    static constexpr int kDefaultBufferFrames = 128;
    static bool IsBufferSize(int frames);

    // bufferFrames: one of kBufferSizes, or 0 for the default, which steps up a size when
    // the output keeps running dry in the first seconds (real time only).
    AudioHost(bool virtualTime, bool headless, int bufferFrames = 0);
    ~AudioHost();
    AudioHost(const AudioHost&) = delete;
    AudioHost& operator=(const AudioHost&) = delete;

    // Stops the mixer (and its output) for good; the destructor does it otherwise.
    void Stop();
    // Main thread, once per frame after the core frame, and after input handled between
    // frames: hands the calls made since to the mixer, takes its read-backs, logs
    // underruns.
    void Update();
    // Whether a mixer is running in this build.
    bool Active() const;
    // Main thread, when the process is about to end and every engine was released: every
    // recording's MP3 is finished and closed before this returns (the stream of the take
    // under way, or of a stop still waiting out its tail, is finished here; one a worker is
    // finishing is waited for, running the main thread's posted work meanwhile).
    void FinishRecordingsForExit();
    // Logs the output's record of the run: blocks mixed, the longest a block took to mix
    // and the underruns ("audio: ... blocks mixed, worst block ... ms, ... underruns").
    void LogOutputStats() const;

    // Reopens the output with another buffer (one of kBufferSizes); the graph and every
    // voice stay. False (nothing changed) for another size. Virtual time only keeps the
    // size: its manual driver renders each clock step whatever the buffer.
    bool SetBufferFrames(int frames);
    int BufferFrames() const;
    uint64_t Underruns() const;
    int SampleRate() const;
    // The scheduling the thread that mixes got ("SCHED_FIFO 20", "SDL priority, nice -20",
    // ...), brief or with the reason a real-time class was refused; empty before it asked
    // and in virtual time.
    std::string MixerScheduling(bool brief) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace app
