#pragma once
// The debug overlay (F3): the audio output's underruns, buffer size and latency, the
// mixer thread's scheduling and the frame time, in a small panel at the top left, over the scene.
// Its figures refresh four times a second, so showing it does not make every frame a new one.

#include <cstdint>
#include <string>

#include "gfx/Canvas.h"

namespace app {

class DebugOverlay {
  public:
    struct Figures {
        uint64_t underruns = 0;
        int bufferFrames = 0;
        int sampleRate = 0;
        double frameMs = 0;           // main-thread work of the last frame (input to present)
        std::string mixerScheduling;  // what the mixer's thread got; empty: not known
    };

    void Toggle() { _visible = !_visible; }
    bool Visible() const { return _visible; }
    // Main thread, every frame: takes the figures (at most four times a second).
    void Update(const Figures& figures, int64_t nowNs);
    void Draw(gfx::Canvas& canvas) const;
    // The panel's lines as drawn (tests).
    const std::string& Lines() const { return _lines; }
    static std::string Format(const Figures& figures);

  private:
    bool _visible = false;
    int64_t _lastNs = 0;
    bool _have = false;
    std::string _lines;
};

}  // namespace app
