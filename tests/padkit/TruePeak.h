#pragma once
// The tests' own true-peak meter (libebur128 straight, not padkit's mastering code), so a
// fault in how padkit measures cannot hide itself.

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Dsp.h"

namespace padkittest {

inline double TruePeakDb(const padkit::Stereo& s) {
    ebur128_state* st = ebur128_init(2, 44100, EBUR128_MODE_TRUE_PEAK);
    std::vector<float> inter(2 * s.Frames());
    for (size_t i = 0; i < s.Frames(); ++i) {
        inter[2 * i] = s.l[i];
        inter[2 * i + 1] = s.r[i];
    }
    ebur128_add_frames_float(st, inter.data(), s.Frames());
    double l = 0, r = 0;
    ebur128_true_peak(st, 0, &l);
    ebur128_true_peak(st, 1, &r);
    ebur128_destroy(&st);
    return 20 * std::log10(std::max({l, r, 1e-9}));
}

}  // namespace padkittest
