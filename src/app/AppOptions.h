#pragma once
// The options of a normal app run (no subcommand), as the command line sets them.

#include <functional>
#include <string>

namespace app {

struct AppOptions {
    bool headless = false;     // offscreen renderer, no window
    bool virtualTime = false;  // fixed 1/60 s per frame, as fast as possible
    bool dev = false;          // development environment (os::AppInfo), see docs/ads.md
    std::string scene;         // first scene (empty: FirstScene::Name())
    std::string script;        // scripted input file
    std::string snapshots;     // directory for the script's snapshots
    std::string dataDir;       // persistent data directory override
    std::string content;       // content directory override
    std::string captureAudio;  // WAV file that receives everything sent to the output
    int bufferFrames = 0;      // audio output buffer (--buffer); 0 = the preferences' choice
    // MIDI system (--midi): "auto", "alsa", "jack" or "off"; empty = "auto" in a window,
    // "off" headless (a scripted run is played from outside only when asked to).
    std::string midi;
    // MIDI clock out on for this run (--midi-clock), whatever the stored "midi_clock_out".
    bool midiClock = false;
    double quitAfter = 0;  // seconds of frame-clock time; 0 = run until closed
    int width = 540;       // window (or offscreen) size
    int height = 960;
    // Benchmarks of the whole app (bench/latency): called on the main thread after every
    // frame, where the scene and the mixer system may be used; false ends the run.
    std::function<bool()> afterFrame;
    // Benchmarks: the frame loop of old, as a baseline: input waits for the start of the
    // next frame and reaches the mixer with that frame's commands.
    bool inputAtFrames = false;
};

}  // namespace app
