#pragma once
// Runs a sound engine with the mixer on a thread of its own, as on a device: a render
// thread mixes 64-frame blocks back to back (faster than real time, so the main thread's
// work meets as many block starts as possible) while spinning threads load the machine.
// The main thread runs frames like the app: the test's calls, then Update, then Tick.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/SoundEngineController.h"
#include "mixer/System.h"
#include "support/Sanitized.h"

namespace enginetest {

class ThreadedEngineHarness {
  public:
    static constexpr int kRate = 48000;
    static constexpr int kBlockFrames = 64;
#if LOOPGRID_SANITIZED
    static constexpr bool kSanitized = true;
#else
    static constexpr bool kSanitized = false;
#endif

    explicit ThreadedEngineHarness(int loadThreads = 2);
    ~ThreadedEngineHarness();
    ThreadedEngineHarness(const ThreadedEngineHarness&) = delete;
    ThreadedEngineHarness& operator=(const ThreadedEngineHarness&) = delete;

    mixer::System& System() {
        return *_system;
    }
    engine::SoundEngineController& Engine() {
        return *_engine;
    }
    void MakeEngine(int x, int y, int bpm);
    void ReleaseEngine();

    // One frame: clock, posted work, Update (the frame's commands go to the mixer), Tick.
    void Frame();
    // Frames until pred holds; false if it does not within a generous wall-clock deadline.
    bool FramesUntil(const std::function<bool()>& pred);
    // Waits (yielding) until the render thread has published a block that began after the
    // latest Update. False if the render thread stalls past a generous deadline.
    bool WaitForMixer();
    // Positions in PCM frames of the voices of the given slots, all from one block.
    std::vector<uint32_t> Positions(const std::vector<int>& ids);

  private:
    void Render();

    std::unique_ptr<mixer::System> _system;
    std::unique_ptr<engine::SoundEngineController> _engine;
    std::atomic<bool> _stop{false};
    std::thread _renderThread;
    std::vector<std::thread> _load;
    uint64_t _renderedAtUpdate = 0;
};

// A one-second mono loop at 8000 Hz (quick to decode), encoded once per process.
const std::vector<uint8_t>& ShortLoopSample();

}  // namespace enginetest
