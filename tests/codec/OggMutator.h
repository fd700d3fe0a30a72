#pragma once
// Mutations of Ogg files for robustness tests and the fuzz target: after changing bytes it
// can recompute the page checksums, so damage reaches the Vorbis packets themselves.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace codectest {

// Recomputes the checksum of every complete page found by walking the data from the start.
void FixOggChecksums(uint8_t* data, size_t size);

// Applies 1..4 random edits (bit flips, byte overwrites, inserts, deletes, duplicated or
// truncated ranges) and, for about half of the results, repairs the checksums.
std::vector<uint8_t> Mutate(const std::vector<uint8_t>& input, std::mt19937& rng);

}  // namespace codectest
