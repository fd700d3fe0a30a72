// snapshot_compare REFERENCE.png ACTUAL.png [DIFF.png]: compares two snapshots pixel by
// pixel (SnapshotDiff.h) and prints the largest and the mean channel difference, how many
// pixels differ visibly and where a solid area of differences is. Exits 0 when the images
// match (antialiasing and font-rasteriser differences pass; a moved, missing or
// recoloured control, however small, does not), 1 when they do not, 2 on bad input. With
// DIFF.png, writes an image of the differences when they do not match.
#include <cstdio>
#include <string>

#include "SnapshotDiff.h"
#include "gfx/Image.h"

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
    std::vector<uint8_t> diff;
    const e2etest::SnapshotDiff d =
        e2etest::CompareSnapshots(reference->Pixels(), actual->Pixels(), reference->Width(),
                                  reference->Height(), argc == 4 ? &diff : nullptr);
    const bool match = d.Match();
    std::printf("max %d, mean %.4f, %zu of %zu pixels differ visibly (%.4f%%), %zu in solid areas",
                d.maxDifference, d.meanDifference, d.visiblePixels, d.pixels,
                100.0 * static_cast<double>(d.visiblePixels) / static_cast<double>(d.pixels),
                d.solidPixels);
    if (d.solidPixels > 0)
        std::printf(" (first at x %d, y %d from the top left)", d.solidX, d.solidY);
    std::printf(": %s\n", match ? "match" : "DIFFERENT");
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
