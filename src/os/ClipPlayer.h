#pragma once
// Plays one recording at a time on the app's audio output, beside the sound engine's graph
// (the launchpad's effects, mute and volumes never touch it). The whole MP3 file is decoded
// into memory on a worker before it can play; play, pause, stop and seek act within one
// output block, and the position is accurate to one output block. Main thread only.

#include <memory>
#include <string>

#include "core/Task.h"

namespace mixer {
class System;
}

namespace os {

class ClipPlayer {
  public:
    // The mixing system whose output every player plays on; the app sets it once the audio
    // output runs, tests set their own. Not owned; null detaches (players fall silent).
    static void SetSystem(mixer::System* system);
    static mixer::System* GetSystem();

    ClipPlayer();
    ~ClipPlayer();
    ClipPlayer(const ClipPlayer&) = delete;
    ClipPlayer& operator=(const ClipPlayer&) = delete;

    // Decodes the MP3 file at `path` on a worker and, once it is decoded, makes it the
    // player's clip, paused at its start. Fails through the task (with the decoder's
    // message, or "file not found: " and the path) when the file is missing or cannot be
    // decoded; the player then keeps the clip it held.
    core::Task<void> Load(const std::string& path);
    bool HasClip() const;
    // The clip's exact decoded length (encoder delay and padding removed), 0 without a clip.
    double LengthSeconds() const;
    // Where playback is, 0 .. LengthSeconds().
    double PositionSeconds() const;
    // Moves playback to `seconds` (limited to 0 .. LengthSeconds()).
    void SetPositionSeconds(double seconds);
    // Plays from the current position; at the end of the clip playback stops there.
    void Play();
    // Halts and keeps the position.
    void Pause();
    // Halts and returns to the start.
    void Stop();
    bool IsPlaying() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace os
