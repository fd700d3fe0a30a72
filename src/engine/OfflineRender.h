#pragma once
// Offline renders: plays a timed performance on a preset through the sound engine in
// virtual time and writes the recording, exactly as the record button would.

#include <iosfwd>
#include <string>

namespace engine {

struct RenderOptions {
    std::string presetLabel;
    std::string performancePath;
    std::string outPath;
    std::string wavPath;     // optional: the master output as a WAV
    std::string contentDir;  // empty: the content directory next to the binary
    std::string dataDir;     // empty: the normal data directory
    int sampleRate = 48000;
};

struct RenderReport {
    double audioSeconds = 0;
    double wallSeconds = 0;
    double RealTimeFactor() const { return wallSeconds > 0 ? audioSeconds / wallSeconds : 0; }
};

class OfflineRender {
  public:
    // Runs the render, printing progress to `out` and errors to `err`. Returns the
    // process exit code: 0 on success, 2 for a bad performance or preset (nothing was
    // rendered), 1 when rendering or writing failed.
    static int Run(const RenderOptions& options, std::ostream& out, std::ostream& err,
                   RenderReport* report = nullptr);
};

}  // namespace engine
