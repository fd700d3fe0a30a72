#pragma once
// A small seeded noise source: the same seed gives the same numbers on every run, so kit
// content (samples, covers) is reproducible byte for byte.

#include <cstdint>

namespace kits {

// splitmix64-seeded xorshift; uniform and gaussian-ish noise.
class Rng {
  public:
    explicit Rng(uint64_t seed) {
        uint64_t z = seed + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        _s = (z ^ (z >> 31)) | 1ull;
    }
    uint64_t Next() {
        _s ^= _s >> 12;
        _s ^= _s << 25;
        _s ^= _s >> 27;
        return _s * 2685821657736338717ull;
    }
    double Uniform() { return (Next() >> 11) * (1.0 / 9007199254740992.0); }  // [0,1)
    double Bipolar() { return Uniform() * 2.0 - 1.0; }
    float Noise() { return static_cast<float>(Bipolar()); }

  private:
    uint64_t _s;
};

}  // namespace kits
