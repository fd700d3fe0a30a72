// snapshot_compare REFERENCE.png ACTUAL.png [DIFF.png]: compares two snapshots pixel by
// pixel and prints the largest and the mean channel difference and how many pixels differ
// visibly. Exits 0 when the images match within the tolerance (small font-rasteriser
// differences pass, a moved or missing control does not), 1 when they do not, 2 on bad
// input. With DIFF.png, writes an image of the differences when they do not match.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gfx/Image.h"

namespace {

constexpr int kVisible = 24;                // a channel difference anyone would see
constexpr double kMaxVisibleShare = 0.001;  // of the pixels
constexpr double kMaxMean = 0.5;            // mean channel difference (0..255)

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: snapshot_compare REFERENCE.png ACTUAL.png [DIFF.png]\n");
        return 2;
    }
    std::shared_ptr<gfx::Image> reference, actual;
    try {
        reference = gfx::Image::FromFile(argv[1]);
        actual = gfx::Image::FromFile(argv[2]);
    } catch (const gfx::ImageError& e) {
        std::fprintf(stderr, "snapshot_compare: %s\n", e.what());
        return 2;
    }
    if (reference->Width() != actual->Width() || reference->Height() != actual->Height()) {
        std::printf("size differs: %d x %d vs %d x %d\n", reference->Width(), reference->Height(),
                    actual->Width(), actual->Height());
        return 1;
    }
    const auto& a = reference->Pixels();
    const auto& b = actual->Pixels();
    const size_t pixels = a.size() / 4;
    int maxDiff = 0;
    double sum = 0;
    size_t visible = 0;
    std::vector<uint8_t> diff(a.size());
    for (size_t p = 0; p < pixels; ++p) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            int d = std::abs(static_cast<int>(a[p * 4 + c]) - static_cast<int>(b[p * 4 + c]));
            worst = std::max(worst, d);
            sum += d;
        }
        maxDiff = std::max(maxDiff, worst);
        visible += worst > kVisible;
        // Differences in red over a dimmed copy of the reference.
        diff[p * 4 + 0] = static_cast<uint8_t>(std::min(255, a[p * 4] / 4 + worst * 4));
        diff[p * 4 + 1] = static_cast<uint8_t>(a[p * 4 + 1] / 4);
        diff[p * 4 + 2] = static_cast<uint8_t>(a[p * 4 + 2] / 4);
        diff[p * 4 + 3] = 255;
    }
    double mean = sum / static_cast<double>(pixels * 3);
    double share = static_cast<double>(visible) / static_cast<double>(pixels);
    bool match = share <= kMaxVisibleShare && mean <= kMaxMean;
    std::printf("max %d, mean %.4f, %zu of %zu pixels differ visibly (%.4f%%): %s\n", maxDiff, mean,
                visible, pixels, share * 100.0, match ? "match" : "DIFFERENT");
    if (!match && argc == 4) {
        try {
            gfx::Image::FromRgba(reference->Width(), reference->Height(), std::move(diff))
                ->SavePng(argv[3]);
        } catch (const gfx::ImageError& e) {
            std::fprintf(stderr, "snapshot_compare: %s\n", e.what());
        }
    }
    return match ? 0 : 1;
}
