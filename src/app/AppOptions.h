#pragma once
// The options of a normal app run (no subcommand), as the command line sets them.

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
    double quitAfter = 0;      // seconds of frame-clock time; 0 = run until closed
    int width = 540;           // window (or offscreen) size
    int height = 960;
};

}  // namespace app
