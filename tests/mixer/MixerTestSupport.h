#pragma once
// Helpers for the mixer tests: generated signals, a manual-driver system that renders
// on demand, level measurements and a small Ogg Vorbis encoder for fixtures.

#include <cstdint>
#include <memory>
#include <vector>

#include "mixer/System.h"

namespace mixertest {

constexpr int kRate = 48000;

std::vector<float> Sine(double freq, double amplitude, int frames, int rate = kRate);
std::vector<int16_t> ToPcm16(const std::vector<float>& samples);
// Interleaves a mono signal into stereo.
std::vector<float> Stereo(const std::vector<float>& mono);

double Rms(const std::vector<float>& interleaved, size_t firstFrame, size_t frames, int channel);
double Peak(const std::vector<float>& interleaved, int channel);
double Db(double ratio);
// Upward zero crossings of (x - mean) per second, from channel 0.
double CrossingsPerSecond(const std::vector<float>& mono, int rate = kRate);
// Envelope of channel 0: RMS over consecutive windows.
std::vector<float> Envelope(const std::vector<float>& interleaved, int window);

std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& interleaved, int channels, int rate);

// A system on the manual driver with helpers to play generated signals.
class Harness {
  public:
    explicit Harness(int blockFrames = 256, int rate = kRate, int maxVoices = 256);
    mixer::System& System() { return *_system; }
    mixer::Group Master() { return _system->MasterGroup(); }

    // A sound from float samples (mono or interleaved stereo), ready at once.
    mixer::Sound MakeSound(const std::vector<float>& samples, int channels, int rate, bool looping);
    mixer::Voice Play(const mixer::Sound& sound, mixer::Group group, bool paused = false);
    mixer::Voice Play(const mixer::Sound& sound) { return Play(sound, Master()); }
    mixer::Unit AddToMaster(mixer::UnitType type);

    // Update (the calls made so far go to the mixer), then renders frames.
    std::vector<float> Render(int frames);

  private:
    std::unique_ptr<mixer::System> _system;
};

}  // namespace mixertest
