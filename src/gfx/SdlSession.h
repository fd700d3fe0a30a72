#pragma once
// Keeps SDL, SDL_ttf and SDL_image initialised while at least one session lives. A
// headless session needs no display: it selects SDL's "offscreen" (or "dummy") video
// driver, and drawing goes to software renderers.

#include <stdexcept>

namespace gfx {

class SdlError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class SdlSession {
  public:
    // Throws SdlError when SDL cannot start (no display for a windowed session).
    explicit SdlSession(bool headless);
    ~SdlSession();
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;

    static bool Active();
    static bool Headless();

    // Keeps the display from blanking or locking while the app runs (SDL's screen saver
    // off). Without a video driver there is nothing to keep awake; returns whether the
    // display is now kept awake.
    static bool KeepDisplayAwake();
};

}  // namespace gfx
