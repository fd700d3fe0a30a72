// take_bars_check: decodes a recording with the project's MP3 decoder and checks that it is
// a whole number of bars long at the given tempo (48000 Hz output, four beats to the bar):
// within one frame of k bars, k within --bars MIN..MAX. The kits' samples are 44.1 kHz on
// a 48 kHz mixer, so a bar line falls between two output frames and the take's ends are
// the first frames at or past them.
//
// Usage: take_bars_check --mp3 FILE --bpm N --bars MIN MAX

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codec/Mp3Decoder.h"

int main(int argc, char** argv) {
    std::string mp3;
    double bpm = 0;
    long minBars = 1, maxBars = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mp3" && i + 1 < argc)
            mp3 = argv[++i];
        else if (a == "--bpm" && i + 1 < argc)
            bpm = std::atof(argv[++i]);
        else if (a == "--bars" && i + 2 < argc) {
            minBars = std::atol(argv[++i]);
            maxBars = std::atol(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: take_bars_check --mp3 FILE --bpm N --bars MIN MAX\n");
            return 2;
        }
    }
    if (mp3.empty() || !(bpm > 0)) {
        std::fprintf(stderr, "take_bars_check: --mp3 and --bpm are needed\n");
        return 2;
    }
    codec::PcmBuffer pcm;
    try {
        pcm = codec::DecodeMp3File(mp3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "take_bars_check: %s\n", e.what());
        return 1;
    }
    const double bar = 48000.0 * 240.0 / bpm;
    const double frames = static_cast<double>(pcm.Frames());
    const long k = std::lround(frames / bar);
    const double off = frames - static_cast<double>(k) * bar;
    std::printf("%s: %.0f frames, %ld bars of %.2f frames %+.2f\n", mp3.c_str(), frames, k, bar,
                off);
    if (pcm.sampleRate != 48000 || k < minBars || k > maxBars || std::fabs(off) > 1.0) {
        std::fprintf(stderr, "take_bars_check: not %ld..%ld whole bars\n", minBars, maxBars);
        return 1;
    }
    return 0;
}
