// render_launch_check: where a quantised loop launch landed in a `loopgrid render`, measured
// in its WAV. Two renders of one performance, one with the launch press and one without,
// are the same sample for sample up to the launch, so the first frame where they differ is
// the launch; the first sounding frame of either is the beat clock's start (the first loop
// press starts every loop and is heard at once). The launch must lie `--beats` beats of
// the preset's tempo after the clock's start, within `--tolerance` frames.
//
// Usage: render_launch_check --with A.wav --without B.wav --bpm N --beats K [--tolerance F]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codec/WavError.h"
#include "codec/WavFile.h"

namespace {

long FirstSounding(const codec::PcmBuffer& a) {
    for (size_t i = 0; i < a.samples.size(); ++i)
        if (a.samples[i] != 0)
            return static_cast<long>(i / static_cast<size_t>(a.channels));
    return -1;
}

long FirstDifference(const codec::PcmBuffer& a, const codec::PcmBuffer& b) {
    const size_t n = std::min(a.samples.size(), b.samples.size());
    for (size_t i = 0; i < n; ++i)
        if (a.samples[i] != b.samples[i])
            return static_cast<long>(i / static_cast<size_t>(a.channels));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string with, without;
    double bpm = 0, beats = -1, tolerance = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--with")
            with = value;
        else if (key == "--without")
            without = value;
        else if (key == "--bpm")
            bpm = std::atof(value.c_str());
        else if (key == "--beats")
            beats = std::atof(value.c_str());
        else if (key == "--tolerance")
            tolerance = std::atof(value.c_str());
    }
    if (with.empty() || without.empty() || !(bpm > 0) || beats < 0) {
        std::fprintf(stderr,
                     "usage: render_launch_check --with A.wav --without B.wav --bpm N --beats K "
                     "[--tolerance F]\n");
        return 2;
    }
    try {
        const codec::PcmBuffer a = codec::ReadWavFile(with), b = codec::ReadWavFile(without);
        const long start = FirstSounding(a), startB = FirstSounding(b);
        const long launch = FirstDifference(a, b);
        const double expected = start + beats * 60.0 / bpm * a.sampleRate;
        std::printf(
            "clock start at frame %ld (%ld without the launch), launch at frame %ld, "
            "expected %.1f: %+.1f frames\n",
            start, startB, launch, expected, launch - expected);
        if (start < 0 || start != startB) {
            std::fprintf(stderr, "the two renders do not start together\n");
            return 1;
        }
        if (launch < 0) {
            std::fprintf(stderr, "the launch is not heard\n");
            return 1;
        }
        if (std::fabs(launch - expected) > tolerance) {
            std::fprintf(stderr, "the launch is %+.1f frames off its beat\n", launch - expected);
            return 1;
        }
    } catch (const codec::WavError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
