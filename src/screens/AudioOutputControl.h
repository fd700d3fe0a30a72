#pragma once
// The audio output as the preferences screen may see and change it: its buffer size, the
// sizes offered, the underruns so far. The app owns the output and installs this at start-up
// (tests install their own); without it the screen offers nothing to change.

#include <cstdint>
#include <functional>
#include <vector>

namespace screens {

struct AudioOutputControl {
    std::vector<int> bufferSizes;              // the sizes offered, in frames, ascending
    std::function<int()> bufferFrames;         // the output's buffer now
    std::function<int()> sampleRate;           // frames a second
    std::function<uint64_t()> underruns;       // since the start of the run
    std::function<bool(int)> setBufferFrames;  // reopens the output; false: refused
    int fixedBufferFrames = 0;                 // the size the command line fixed; 0: none

    // Main thread only.
    static void Install(AudioOutputControl control);
    static void Uninstall();
    // The installed control, or nullptr.
    static const AudioOutputControl* Installed();
};

}  // namespace screens
