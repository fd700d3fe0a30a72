// WAV files read by the tools and renders (ReadWavFile): decode or DecodeError.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "codec/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::InputFile file(".wav");
    try {
        const codec::PcmBuffer pcm = codec::ReadWavFile(file.Write(data, size));
        if (pcm.channels < 1 || pcm.sampleRate <= 0 ||
            pcm.samples.size() % static_cast<size_t>(pcm.channels) != 0 ||
            pcm.samples.size() * 2 > size)
            fuzz::Broken("inconsistent WAV buffer");
    } catch (const codec::DecodeError&) {
    }
    return 0;
}
