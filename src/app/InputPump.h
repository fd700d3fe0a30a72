#pragma once
// Turns SDL's events into ui::Input: the mouse is pointer 0, each touch finger its own
// pointer (1, 2, ... while it is down), keys by SDL key name, typed text, Escape and the
// system back key as the back key. Pointer positions are scaled to canvas pixels.

#include <cstdint>
#include <map>

#include "gfx/Renderer.h"

namespace app {

class InputPump {
  public:
    explicit InputPump(gfx::Renderer& renderer);
    // Handles every pending event; false once the user asked to quit (window closed).
    bool Poll();
    // Since the last call: whether input (pointer, key, text) was handled, whether the
    // window needs drawing again (shown, exposed, resized).
    bool TakeInput();
    bool TakeRedraw();

  private:
    int FingerPointer(int64_t fingerId, bool create);
    gfx::Renderer& _renderer;
    std::map<int64_t, int> _fingers;
    bool _mouseDown = false;
    bool _input = false;
    bool _redraw = false;
};

}  // namespace app
