// Writes the codec targets' seed corpora: short Ogg Vorbis and MP3 (LAME, with its
// gapless tag) files of several rates, channel counts and qualities, made from sines.
//
//   fuzz_codec_seeds DIR      (writes DIR/ogg and DIR/mp3)

#include <lame/lame.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "TestSignals.h"

namespace {

// Encodes interleaved 16-bit samples at a constant bitrate; an empty result means that LAME
// refused the settings.
std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& pcm, int rate, int channels, int kbps) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, kbps);
    // Makes LAME put a placeholder frame first, which the tag overwrites at the end. Like the
    // other settings, it must come before lame_init_params.
    lame_set_bWriteVbrTag(lame, 1);
    std::vector<uint8_t> out;
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return out;
    }
    // A frame is one sample of each channel: 4410 stereo samples make 2205 frames.
    const int frames = static_cast<int>(pcm.size()) / channels;
    // LAME's worst case is 1.25 bytes a frame plus 7200; the constant is doubled here, so 4800
    // frames get 6000 + 14400 = 20400 bytes.
    std::vector<uint8_t> buf(static_cast<size_t>(frames) * 5 / 4 + 7200 * 2);
    // The interleaved call takes a non-const pointer, hence the copy.
    std::vector<int16_t> pcmCopy = pcm;
    int n = channels == 2 ? lame_encode_buffer_interleaved(lame, pcmCopy.data(), frames, buf.data(),
                                                           static_cast<int>(buf.size()))
                          : lame_encode_buffer(lame, pcmCopy.data(), pcmCopy.data(), frames,
                                               buf.data(), static_cast<int>(buf.size()));
    if (n > 0)
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    // LAME holds back samples until a frame is full, so the flush delivers the last frames; buf is
    // free again, its bytes being already in out.
    n = lame_encode_flush(lame, buf.data(), static_cast<int>(buf.size()));
    if (n > 0)
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    // The Xing/LAME tag (gapless lengths) goes into the first frame.
    std::vector<uint8_t> tag(4096);
    // Only valid after the flush, when the final lengths are known. The copy replaces bytes and
    // inserts none, so the audio frames stay where they are.
    const size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
    if (tagSize > 0 && tagSize <= out.size())
        std::copy(tag.begin(), tag.begin() + static_cast<long>(tagSize), out.begin());
    lame_close(lame);
    return out;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state that the write does not clear, so this
    // test reports it too.
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_codec_seeds <dir>\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    for (const char* sub : {"ogg", "mp3"})
        std::filesystem::create_directories(dir / sub);
    struct Seed {
        int rate, channels;
        size_t frames;
        double hz;
        float quality;
        int kbps;
    };
    // Each seed lasts a tenth of a second, such as 2205 frames at 22050 Hz, which keeps the inputs
    // small. quality goes to the Vorbis encoder, kbps to LAME.
    const Seed seeds[] = {{8000, 1, 800, 300.0, 0.0f, 32},
                          {22050, 2, 2205, 440.0, 0.2f, 64},
                          {44100, 1, 4410, 1000.0, 0.5f, 128},
                          {48000, 2, 4800, 660.0, 0.9f, 256}};
    int n = 0;
    for (const Seed& s : seeds) {
        const auto pcm = codectest::Sine(s.rate, s.channels, s.frames, s.hz, 0.5);
        const std::string name = "sine-" + std::to_string(n++);
        if (!WriteFile(dir / "ogg" / (name + ".ogg"),
                       codectest::EncodeOggVorbis(pcm, s.rate, s.channels, s.quality)) ||
            !WriteFile(dir / "mp3" / (name + ".mp3"), EncodeMp3(pcm, s.rate, s.channels, s.kbps))) {
            std::cerr << "cannot write the seed corpus in " << dir << "\n";
            return 1;
        }
    }
    return 0;
}
