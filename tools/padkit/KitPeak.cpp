/*
 * Finds the highest true peak that one loop per channel can add up to, and mixes a given
 * combination. LoudestCombination oversamples each loop, keeps per channel the highest and lowest
 * value at each instant, and adds these across channels. This works because the interpolation
 * filter is linear: oversampling loops one by one and adding them gives the same as oversampling
 * their mix. It then goes back to the winning instant to learn which loops made it, and
 * MixCombination accepts that choice list.
 */
#include "KitPeak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace padkit {

namespace {

constexpr int kOver = 4;
constexpr int kHalfTaps = 12;  // taps each side of an interpolated point

// Windowed-sinc (Blackman) interpolators for the phases 1/4, 2/4, 3/4 between samples;
// phase 0 is the sample itself. Each phase's taps sum to 1.
using Phases = std::array<std::array<float, 2 * kHalfTaps>, kOver>;

// Built once, on first use. Phase 0 stays all zero in the table, so callers take the sample itself
// for it instead of filtering.
const Phases& Interpolators() {
    static const Phases table = [] {
        Phases t{};
        for (int p = 1; p < kOver; ++p) {
            const double frac = static_cast<double>(p) / kOver;
            double sum = 0;
            for (int j = 0; j < 2 * kHalfTaps; ++j) {
                // Tap j belongs to the sample j - 11 places after the current one. x is never 0
                // for phases 1 to 3, so the division by kPi * x is defined; at phase 2 the two
                // middle taps lie at -0.5 and 0.5.
                const double x = static_cast<double>(j - kHalfTaps + 1) - frac;  // distance
                const double sinc = std::sin(kPi * x) / (kPi * x);
                const double w = (x + kHalfTaps) / (2.0 * kHalfTaps);  // 0..1 over the span
                const double blackman =
                    0.42 - 0.5 * std::cos(kTwoPi * w) + 0.08 * std::cos(2 * kTwoPi * w);
                t[p][j] = static_cast<float>(sinc * blackman);
                sum += t[p][j];
            }
            // Makes a constant signal keep its level at the points between samples.
            for (float& v : t[p])
                v = static_cast<float>(v / sum);
        }
        return t;
    }();
    return table;
}

// One side of a loop oversampled kOver times, the loop read as repeating.
std::vector<float> Oversample(const std::vector<float>& x) {
    const Phases& h = Interpolators();
    const size_t n = x.size();
    std::vector<float> out(n * kOver);
    if (n == 0)
        return out;
    // The loop with its own wrap around it, so the filter never needs an index check.
    const size_t pad = kHalfTaps;
    std::vector<float> wrapped(n + 2 * pad);
    // Adds enough whole loops to keep the unsigned index from going below zero. With n = 5 and pad
    // = 12 the offset is 15 - 12 = 3, which is -12 modulo 5, so loops shorter than the filter wrap
    // too.
    for (size_t i = 0; i < wrapped.size(); ++i)
        wrapped[i] = x[(i + n * (pad / n + 1) - pad) % n];
    for (size_t i = 0; i < n; ++i) {
        // Starts 11 samples before sample i, so the 24 taps reach from i - 11 to i + 12, which the
        // padding covers at both ends.
        const float* w = wrapped.data() + i + pad - (kHalfTaps - 1);
        out[i * kOver] = x[i];
        for (int p = 1; p < kOver; ++p) {
            float acc = 0;
            for (int j = 0; j < 2 * kHalfTaps; ++j)
                acc += h[p][j] * w[j];
            out[i * kOver + p] = acc;
        }
    }
    return out;
}

}  // namespace

KitPeak LoudestCombination(const std::vector<std::vector<const Stereo*>>& channels) {
    KitPeak result;
    result.choice.assign(channels.size(), -1);
    size_t period = 0;
    for (const auto& loops : channels)
        for (const Stereo* s : loops)
            period = std::max(period, s->Frames());
    if (period == 0)
        return result;
    const size_t n = period * kOver;
    // Per side: the sum over channels of each channel's highest and lowest value.
    std::array<std::vector<float>, 2> high{std::vector<float>(n, 0.0f),
                                           std::vector<float>(n, 0.0f)};
    std::array<std::vector<float>, 2> low = high;
    std::vector<float> chHigh(n), chLow(n);
    for (const auto& loops : channels) {
        if (loops.empty())
            continue;
        for (int side = 0; side < 2; ++side) {
            // Starts from infinity, not 0, because a channel with loops plays one of them: if its
            // loops are at -0.4 and -0.1, its highest value is -0.1, not silence.
            std::fill(chHigh.begin(), chHigh.end(), -std::numeric_limits<float>::infinity());
            std::fill(chLow.begin(), chLow.end(), std::numeric_limits<float>::infinity());
            for (const Stereo* s : loops) {
                const std::vector<float> up = Oversample(side == 0 ? s->l : s->r);
                if (up.empty())
                    continue;
                // Loop lengths divide the longest (whole bars); a shorter remainder is
                // covered by the last, partial repeat.
                for (size_t start = 0; start < n; start += up.size()) {
                    const size_t m = std::min(up.size(), n - start);
                    float* hi = chHigh.data() + start;
                    float* lo = chLow.data() + start;
                    for (size_t t = 0; t < m; ++t) {
                        hi[t] = std::max(hi[t], up[t]);
                        lo[t] = std::min(lo[t], up[t]);
                    }
                }
            }
            for (size_t t = 0; t < n; ++t) {
                high[side][t] += chHigh[t];
                low[side][t] += chLow[t];
            }
        }
    }
    // With strict comparisons from 0, silence never wins, and among equal peaks the left side and
    // then the earliest instant is kept.
    float best = 0;
    size_t bestT = 0;
    int bestSide = 0;
    bool positive = true;
    for (int side = 0; side < 2; ++side)
        for (size_t t = 0; t < n; ++t) {
            if (high[side][t] > best) {
                best = high[side][t];
                bestT = t, bestSide = side, positive = true;
            }
            if (-low[side][t] > best) {
                best = -low[side][t];
                bestT = t, bestSide = side, positive = false;
            }
        }
    // Silent loops leave the default level and a choice of -1 for each channel.
    if (best <= 0)
        return result;
    result.truePeakDb = 20.0 * std::log10(best);
    result.atSeconds = static_cast<double>(bestT) / kOver / kSampleRate;
    // The combination: in each channel the loop that gave the extreme at that instant.
    for (size_t c = 0; c < channels.size(); ++c) {
        float pick = positive ? -std::numeric_limits<float>::infinity()
                              : std::numeric_limits<float>::infinity();
        for (size_t i = 0; i < channels[c].size(); ++i) {
            const std::vector<float>& x = bestSide == 0 ? channels[c][i]->l : channels[c][i]->r;
            if (x.empty())
                continue;
            // Recomputing just this point keeps memory to one oversampled loop at a time.
            const size_t len = x.size();
            // The loop repeats, so the instant is folded into its own length. For 1000 frames,
            // instant 9003 becomes 1003, which is frame 250, phase 3.
            const size_t t = bestT % (len * kOver);
            const size_t frame = t / kOver;
            const int p = static_cast<int>(t % kOver);
            float v = x[frame];
            if (p != 0) {
                v = 0;
                for (int j = 0; j < 2 * kHalfTaps; ++j) {
                    const long long k = static_cast<long long>(frame) + j - kHalfTaps + 1;
                    // The remainder keeps the sign in C++, so the length is added before a second
                    // one is taken: k = -11 with 1000 frames gives 989.
                    const long long m =
                        ((k % static_cast<long long>(len)) + static_cast<long long>(len)) %
                        static_cast<long long>(len);
                    v += Interpolators()[p][j] * x[static_cast<size_t>(m)];
                }
            }
            if (positive ? v > pick : v < pick) {
                pick = v;
                result.choice[c] = static_cast<int>(i);
            }
        }
    }
    return result;
}

Stereo MixCombination(const std::vector<std::vector<const Stereo*>>& channels,
                      const std::vector<int>& choice) {
    size_t period = 0;
    for (size_t c = 0; c < channels.size() && c < choice.size(); ++c)
        if (choice[c] >= 0)
            period = std::max(period, channels[c][static_cast<size_t>(choice[c])]->Frames());
    Stereo mix(period);
    for (size_t c = 0; c < channels.size() && c < choice.size(); ++c) {
        if (choice[c] < 0)
            continue;
        const Stereo& s = *channels[c][static_cast<size_t>(choice[c])];
        // An empty loop would make the index below a division by zero.
        if (s.Frames() == 0)
            continue;
        for (size_t i = 0; i < period; ++i) {
            // A plain sum without limiting, so the mix may go beyond full scale.
            mix.l[i] += s.l[i % s.Frames()];
            mix.r[i] += s.r[i % s.Frames()];
        }
    }
    return mix;
}

}  // namespace padkit
