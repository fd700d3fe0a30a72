#pragma once
// The process's audio mixing system, owned by the app for the whole run and handed to the
// sound engine (engine::AudioRuntime) and to the clip players of recordings
// (os::ClipPlayer), which play on a side output beside the engine's graph. Real time: the
// SDL audio device pulls the mix (a real-time null driver when there is no device).
// Virtual time: the manual driver, and core::MainLoop::BeforeDrain renders exactly the
// audio frames of each frame's clock step, before that frame's posted work, timers and
// updates run. Headless real-time runs mix with the real-time null driver: nobody listens,
// and no audio device is taken.

#include <memory>

namespace app {

class AudioHost {
  public:
    AudioHost(bool virtualTime, bool headless);
    ~AudioHost();
    AudioHost(const AudioHost&) = delete;
    AudioHost& operator=(const AudioHost&) = delete;

    // Main thread, once per frame after the core frame: the mixer's read-backs.
    void Update();
    // Whether a mixer is running in this build.
    bool Active() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace app
