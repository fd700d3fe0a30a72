#pragma once
// --capture-audio FILE.wav: everything the mixer sends to the output is also written to a
// 16-bit WAV file. The mixer's output observer (mixer thread, or the main thread with the
// manual driver) copies each block into a preallocated lock-free ring; a writer thread
// drains the ring into the file. In real time a full ring drops the block (counted and
// logged at the end); with the manual driver the render waits for room instead, so a
// virtual-time capture is complete.

#include <string>

namespace app {

// Declare it before the audio host so that the mixer has stopped when it closes.
class AudioCapture {
  public:
    AudioCapture() = default;
    ~AudioCapture() { Stop(); }
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Creates the file and starts the writer; attaches to the running mixer system when
    // there is one. Throws std::runtime_error when the file cannot be created.
    void Start(const std::string& path, bool manualDriver);
    // Detaches, writes what is left, fixes the header and closes the file. Idempotent.
    void Stop();
    bool Active() const;
};

}  // namespace app
