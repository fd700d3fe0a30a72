/*
 * Damages Ogg data at random and can then make its page checksums match again. Mutate edits its
 * own copy of the input and, in about half the calls, passes it to FixOggChecksums last, since any
 * later edit would spoil the new checksums. The caller's generator is the only source of
 * randomness.
 */
#include "OggMutator.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace codectest {

// Works in place and stops at the first spot that is not a complete page, so pages beyond it keep
// their old checksums.
void FixOggChecksums(uint8_t* data, size_t size) {
    size_t pos = 0;
    while (pos + 27 <= size && std::memcmp(data + pos, "OggS", 4) == 0) {
        const size_t segments = data[pos + 26];
        const size_t headerSize = 27 + segments;
        if (pos + headerSize > size) {
            return;
        }
        // The segment table adds up to the body length: segments of 255 and 10 give a 29-byte
        // header, a 265-byte body and the next page 294 bytes on.
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) {
            body += data[pos + 27 + i];
        }
        if (pos + headerSize + body > size) {
            return;
        }
        ogg_page page{};
        page.header = data + pos;
        page.header_len = static_cast<long>(headerSize);
        page.body = data + pos + headerSize;
        page.body_len = static_cast<long>(body);
        ogg_page_checksum_set(&page);
        pos += headerSize + body;
    }
}

std::vector<uint8_t> Mutate(const std::vector<uint8_t>& input, std::mt19937& rng) {
    std::vector<uint8_t> out = input;
    // Draws from 0..n-1; n == 0 is answered first because n - 1 would wrap to the largest size_t.
    auto pick = [&](size_t n) {
        return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng);
    };
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits && !out.empty(); ++e) {
        switch (pick(6)) {
            case 0:
                out[pick(out.size())] ^= static_cast<uint8_t>(1u << pick(8));
                break;
            case 1:
                out[pick(out.size())] = static_cast<uint8_t>(pick(256));
                break;
            case 2: {
                const size_t at = pick(out.size() + 1);
                const size_t n = 1 + pick(16);
                std::vector<uint8_t> junk(n);
                for (auto& b : junk) {
                    b = static_cast<uint8_t>(pick(256));
                }
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), junk.begin(), junk.end());
                break;
            }
            case 3: {
                const size_t at = pick(out.size());
                // The start lies inside the data, so at least one byte goes and the cut stops at
                // the end.
                const size_t n = std::min(out.size() - at, 1 + pick(64));
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(at),
                          out.begin() + static_cast<std::ptrdiff_t>(at + n));
                break;
            }
            case 4: {
                const size_t at = pick(out.size());
                const size_t n = std::min(out.size() - at, 1 + pick(512));
                // A separate copy is needed because vector::insert must not be given a range of
                // the same vector.
                const std::vector<uint8_t> copy(out.begin() + static_cast<std::ptrdiff_t>(at),
                                                out.begin() + static_cast<std::ptrdiff_t>(at + n));
                const size_t to = pick(out.size() + 1);
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(to), copy.begin(), copy.end());
                break;
            }
            default:
                // Strictly shorter than before; an empty result ends the loop.
                out.resize(pick(out.size()));
                break;
        }
    }
    if (pick(2) == 0) {
        FixOggChecksums(out.data(), out.size());
    }
    return out;
}

}  // namespace codectest
