#pragma once
// MP3 recordings made by the tests (and the e2e seed tool) with the app's own encoder:
// a tone whose loudness follows an envelope, so that playback, lengths and waveform
// pictures can be measured.

#include <functional>
#include <string>
#include <utility>

namespace recordingstest {

struct Mp3Tone {
    Mp3Tone(double seconds = 2.0, int sampleRate = 44100, int channels = 2, double toneHz = 440.0,
            std::function<double(double t)> envelope = {})
        : seconds(seconds),
          sampleRate(sampleRate),
          channels(channels),
          toneHz(toneHz),
          envelope(std::move(envelope)) {}

    double seconds;
    int sampleRate;
    int channels;
    double toneHz;
    // Level 0..1 at time t (seconds); a steady 0.5 when unset.
    std::function<double(double t)> envelope;
};

// Writes the MP3 file (replacing one at the path); throws on failure.
void WriteMp3(const std::string& path, const Mp3Tone& tone);

}  // namespace recordingstest
