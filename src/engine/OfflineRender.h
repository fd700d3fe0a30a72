#pragma once
// Offline renders: plays a timed performance on a preset through the sound engine in
// virtual time and writes the recording, exactly as the record button would.

#include <iosfwd>
#include <optional>
#include <string>

namespace engine {

struct RenderOptions {
    std::string presetLabel;
    std::string performancePath;
    std::string outPath;
    std::string wavPath;  // optional: the master output as a WAV
    // Optional: a directory for the take's lossless master and one file per mixer channel
    // (<out's name>.master.wav, <out's name>.ch1.wav ...), in `stemsFormat`: "wav" (32-bit
    // float, the default) or "flac" (24-bit).
    std::string stemsDir;
    std::string stemsFormat;
    std::string contentDir;  // empty: the content directory next to the binary
    std::string dataDir;     // empty: the normal data directory
    // Render even when samples cannot be decoded (they stay silent); each is still named.
    bool allowMissingSamples = false;
    // The tempo to play at, in percent of the kit's (50..200); 0: the performance's own
    // start tempo, else the kit's.
    int tempoPercent = 0;
    // Where pressed loops start (engine::ToString names); empty: the performance file's
    // "quantize", else the app's default. An unknown name is refused (exit 2).
    std::string quantize;
    int sampleRate = 48000;
    // The metronome's options; each set here wins over the performance file's.
    bool metronome = false;
    std::optional<float> metronomeVolume;  // 0..1
    bool metronomeRecorded = false;
    bool countIn = false;
    bool barLocked = false;
};

// The file calls with which a render delivers its outputs. Tests replace them to play
// disks that fill up or renames that cannot cross file systems; each behaves like the
// system call (-1 with errno set on failure).
struct RenderFileOps {
    int (*rename)(const char* from, const char* to);
    long (*write)(int fd, const void* data, unsigned long size);

    static RenderFileOps System();
    // The calls in use (System() unless a test replaced them).
    static RenderFileOps& Current();
};

struct RenderReport {
    double audioSeconds = 0;
    double wallSeconds = 0;
    double RealTimeFactor() const { return wallSeconds > 0 ? audioSeconds / wallSeconds : 0; }
};

class OfflineRender {
  public:
    // Runs the render, printing progress to `out` and errors to `err`. Returns the
    // process exit code: 0 on success; 2 for bad input found before anything is rendered
    // (a bad performance or preset, an output that cannot be written, samples that cannot
    // be read or decoded); 1 when rendering or writing failed; 128 + the signal number
    // when SIGINT, SIGTERM or SIGHUP ended the render. Whatever the exit, no partial file
    // is left at an output and no temporary file is left behind; a finished recording
    // that cannot be delivered is kept in the data directory and the message says where.
    static int Run(const RenderOptions& options, std::ostream& out, std::ostream& err,
                   RenderReport* report = nullptr);
};

}  // namespace engine
