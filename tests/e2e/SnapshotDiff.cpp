/*
 * Measures how far two RGBA8 images differ and judges whether they still count as the same
 * picture. One pass over the pixels gathers the channel statistics and a mask of visible
 * differences, a second finds where that mask is solid, and the optional picture is painted from
 * both results. Match then only reads the finished counts, so the limits can change without
 * touching the measuring.
 */
#include "SnapshotDiff.h"

#include <algorithm>
#include <cstdlib>

namespace e2etest {

bool SnapshotDiff::Match() const {
    if (pixels == 0)
        return true;
    const double share = static_cast<double>(visiblePixels) / static_cast<double>(pixels);
    // In a 540 x 960 image, 518 visible pixels pass the share limit and 519 fail, while a single
    // solid pixel fails at any size.
    return share <= kMaxVisibleShare && meanDifference <= kMaxMean && solidPixels == 0;
}

SnapshotDiff CompareSnapshots(const std::vector<uint8_t>& reference,
                              const std::vector<uint8_t>& actual, int width, int height,
                              std::vector<uint8_t>* diffImage) {
    SnapshotDiff d;
    d.pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> visible(d.pixels, 0);
    std::vector<int> worst(d.pixels, 0);
    double sum = 0;
    // Both buffers must hold width * height * 4 bytes, as the indexing relies on it.
    for (size_t p = 0; p < d.pixels; ++p) {
        int w = 0;
        for (int c = 0; c < 3; ++c) {
            const int diff = std::abs(static_cast<int>(reference[p * 4 + c]) -
                                      static_cast<int>(actual[p * 4 + c]));
            w = std::max(w, diff);
            sum += diff;
        }
        worst[p] = w;
        d.maxDifference = std::max(d.maxDifference, w);
        visible[p] = w > kVisible;
        d.visiblePixels += visible[p];
    }
    d.meanDifference = d.pixels ? sum / static_cast<double>(d.pixels * 3) : 0.0;

    std::vector<uint8_t> solid(d.pixels, 0);
    // Border pixels lack eight neighbours, so they are never solid themselves, though they count
    // as neighbours.
    for (int y = 1; y + 1 < height; ++y) {
        for (int x = 1; x + 1 < width; ++x) {
            bool all = true;
            for (int dy = -1; dy <= 1 && all; ++dy)
                for (int dx = -1; dx <= 1 && all; ++dx)
                    all = visible[static_cast<size_t>(y + dy) * width + (x + dx)] != 0;
            if (!all)
                continue;
            solid[static_cast<size_t>(y) * width + x] = 1;
            if (d.solidPixels++ == 0) {
                d.solidX = x;
                d.solidY = y;
            }
        }
    }

    if (diffImage) {
        diffImage->assign(d.pixels * 4, 0);
        for (size_t p = 0; p < d.pixels; ++p) {
            uint8_t* o = diffImage->data() + p * 4;
            const uint8_t* r = reference.data() + p * 4;
            // A difference of 24 over a reference red of 200 gives 50 + 96 = 146; from 64 up, red
            // is full.
            const int red = std::min(255, r[0] / 4 + worst[p] * 4);
            o[0] = static_cast<uint8_t>(red);
            o[1] = static_cast<uint8_t>(solid[p] ? 255 : r[1] / 4);
            o[2] = static_cast<uint8_t>(r[2] / 4);
            o[3] = 255;
        }
    }
    return d;
}

}  // namespace e2etest
