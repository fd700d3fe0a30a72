// The Ogg target's mutator (fuzzer builds only): most mutations would only trip the page
// checksum, so it is repaired on most runs and the Vorbis headers and audio packets get
// exercised as well.

#include <cstddef>
#include <cstdint>

#include "OggMutator.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 4 != 0)
        codectest::FixOggChecksums(data, size);
    return size;
}
