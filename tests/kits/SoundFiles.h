#pragma once
// Sound files written by the tests: tones of a given length in any format libsndfile
// writes, and MP3 through LAME, so each odd input is made where it is used.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kitstest {

struct Tone {
    double seconds = 1.0;
    int rate = 44100;
    int channels = 2;
    double hz = 220;
    double amplitude = 0.3;  // peak; above 1 clips
    bool silent = false;
};

// format: an SF_FORMAT_* major | subtype combination.
void WriteSound(const std::filesystem::path& path, int format, const Tone& tone);
void WriteWav16(const std::filesystem::path& path, const Tone& tone);
void WriteMp3(const std::filesystem::path& path, const Tone& tone);

struct Decoded {
    int rate = 0, channels = 0;
    std::vector<float> interleaved;
    size_t Frames() const { return channels ? interleaved.size() / channels : 0; }
};
// Decodes any file libsndfile reads (the kit's Ogg samples too: an independent decoder).
Decoded Decode(const std::filesystem::path& path);

}  // namespace kitstest
