#pragma once
// The loudest mix a kit can make with one loop per mixer channel: all loops start together
// on the beat clock and each repeats its own length, so over the longest loop's length
// every instant of every combination occurs. At each instant the loudest choice in each
// channel is the loop with the highest (or, for a negative peak, the lowest) value there,
// so the highest peak any of the combinations reaches, and the combination that reaches
// it, are found without mixing them all (a kit of seven channels of six loops has 6^7).
// Peaks are true peaks, read from the loops oversampled four times.

#include <vector>

#include "Dsp.h"

namespace padkit {

struct KitPeak {
    double truePeakDb = -120;  // dBTP of the loudest combination
    std::vector<int> choice;   // per channel: index of its loop in that combination, or -1
    double atSeconds = 0;      // where in the longest loop's length the peak falls
};

// channels[c]: the loops of mixer channel c (a channel with none plays nothing).
KitPeak LoudestCombination(const std::vector<std::vector<const Stereo*>>& channels);

// The mix of one loop per channel (choice[c] < 0: none) over the longest chosen loop's
// length, each loop repeated to fill it.
Stereo MixCombination(const std::vector<std::vector<const Stereo*>>& channels,
                      const std::vector<int>& choice);

}  // namespace padkit
