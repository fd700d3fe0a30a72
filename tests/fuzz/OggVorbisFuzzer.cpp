// Ogg Vorbis samples (preset content, possibly downloaded): any input must either decode
// to a consistent buffer or throw DecodeError, without crashing, leaking or hanging.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "codec/OggVorbisDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const codec::PcmBuffer pcm = codec::DecodeOggVorbis(data, size);
        if (pcm.channels < 1 || pcm.channels > 2 || pcm.sampleRate <= 0 || pcm.samples.empty() ||
            pcm.samples.size() % static_cast<size_t>(pcm.channels) != 0 ||
            pcm.samples.size() > codec::kMaxDecodedSamples)
            fuzz::Broken("inconsistent Ogg Vorbis buffer");
    } catch (const codec::DecodeError&) {
    }
    return 0;
}
