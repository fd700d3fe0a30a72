// Writes the fuzz target's seed corpus: short Ogg Vorbis files of several rates, channel
// counts and qualities, generated from sines.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "TestSignals.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: codec_ogg_seed_corpus <dir>\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    struct Seed {
        int rate, channels;
        size_t frames;
        double hz;
        float quality;
    };
    const Seed seeds[] = {{8000, 1, 800, 300.0, 0.0f},
                          {22050, 2, 2205, 440.0, 0.2f},
                          {44100, 1, 4410, 1000.0, 0.5f},
                          {48000, 2, 4800, 660.0, 0.9f}};
    int n = 0;
    for (const Seed& s : seeds) {
        const auto pcm = codectest::Sine(s.rate, s.channels, s.frames, s.hz, 0.5);
        const auto ogg = codectest::EncodeOggVorbis(pcm, s.rate, s.channels, s.quality);
        std::ofstream out(dir / ("seed-" + std::to_string(n++) + ".ogg"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(ogg.data()),
                  static_cast<std::streamsize>(ogg.size()));
        if (!out) {
            std::cerr << "cannot write the seed corpus in " << dir << "\n";
            return 1;
        }
    }
    return 0;
}
