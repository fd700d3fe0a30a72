// MP3 recordings read back for playback and waveforms (files of the records directory,
// which a user can put there): decode or DecodeError, nothing else.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "codec/Mp3Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::InputFile file(".mp3");
    try {
        const codec::PcmBuffer pcm = codec::DecodeMp3File(file.Write(data, size));
        if (pcm.channels < 1 || pcm.channels > 2 || pcm.sampleRate <= 0 ||
            pcm.samples.size() % static_cast<size_t>(pcm.channels) != 0 ||
            pcm.samples.size() > codec::kMaxMp3DecodedSamples)
            fuzz::Broken("inconsistent MP3 buffer");
    } catch (const codec::DecodeError&) {
    }
    return 0;
}
