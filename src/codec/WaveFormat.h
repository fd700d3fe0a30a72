#pragma once
// Describes an interleaved PCM stream handed to an encoder (the classic WAVEFORMAT fields).

namespace codec {

struct WaveFormat {
    int formatTag = 1;  // 1 = integer PCM
    int channels = 2;
    int sampleRate = 48000;
    int bitsPerSample = 16;
    int blockAlign = 4;           // bytes per frame: channels x 2
    int avgBytesPerSec = 192000;  // sampleRate x blockAlign

    // The 16-bit PCM format of `channels` channels at `sampleRate`.
    static WaveFormat Pcm16(int sampleRate, int channels) {
        return WaveFormat{1, channels, sampleRate, 16, channels * 2, sampleRate * channels * 2};
    }
};

}  // namespace codec
