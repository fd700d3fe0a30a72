#pragma once
// A stereo float signal, one vector per side: the form sounds take while a kit is built
// (padkit's synthesiser, the import of the user's own sounds).

#include <cstddef>
#include <vector>

namespace kits {

// Stereo float signal, one vector per side.
struct Stereo {
    std::vector<float> l;
    std::vector<float> r;
    explicit Stereo(size_t frames = 0) : l(frames, 0.0f), r(frames, 0.0f) {}
    size_t Frames() const { return l.size(); }
    void Resize(size_t frames) {
        l.resize(frames, 0.0f);
        r.resize(frames, 0.0f);
    }
};

}  // namespace kits
