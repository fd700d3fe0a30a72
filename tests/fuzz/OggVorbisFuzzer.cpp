// libFuzzer entry for the Ogg Vorbis decoder: any input must either decode to a consistent
// buffer or throw DecodeError, without crashing, leaking or hanging.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "OggMutator.h"
#include "codec/OggVorbisDecoder.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    // Most mutations would only trip the page checksum; repair it on most runs so the
    // Vorbis headers and audio packets get exercised as well.
    if (seed % 4 != 0) {
        codectest::FixOggChecksums(data, size);
    }
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const codec::PcmBuffer pcm = codec::DecodeOggVorbis(data, size);
        if (pcm.channels < 1 || pcm.channels > 2 || pcm.sampleRate <= 0 || pcm.samples.empty() ||
            pcm.samples.size() % static_cast<size_t>(pcm.channels) != 0) {
            std::abort();
        }
    } catch (const codec::DecodeError&) {
    }
    return 0;
}
