#pragma once
// The comparison behind snapshot_compare: does a snapshot show what its reference shows?
//
// Two criteria, both must hold:
// - global: at most 0.1 % of the pixels differ visibly (a channel by more than 24 of 255)
//   and the mean channel difference is at most 0.5;
// - local: what differs visibly is thin. Antialiasing and font-rasteriser differences
//   change the edge pixels of shapes and glyphs, lines one or two pixels wide; a
//   recoloured, missing, added or moved control changes a solid area. So no pixel may
//   differ visibly together with all eight of its neighbours. Without this a small
//   feature (a beat lamp, a status dot, a meter) could vanish within the global share.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace e2etest {

struct SnapshotDiff {
    int maxDifference = 0;      // largest channel difference (0..255)
    double meanDifference = 0;  // mean channel difference (0..255)
    size_t visiblePixels = 0;   // pixels with a channel differing by more than kVisible
    size_t pixels = 0;
    size_t solidPixels = 0;        // visible differences whose 3 x 3 neighbourhood all differs
    int solidX = -1, solidY = -1;  // the first of them (top-left origin), or -1
    bool Match() const;
};

inline constexpr int kVisible = 24;
inline constexpr double kMaxVisibleShare = 0.001;
inline constexpr double kMaxMean = 0.5;

// Compares two RGBA8 images of width x height (alpha is ignored). With a non-null
// diffImage, fills it with an RGBA8 picture of the differences (red over a dimmed copy of
// the reference, solid areas in yellow).
SnapshotDiff CompareSnapshots(const std::vector<uint8_t>& reference,
                              const std::vector<uint8_t>& actual, int width, int height,
                              std::vector<uint8_t>* diffImage = nullptr);

}  // namespace e2etest
