/*
 * Synthesizes a tone as interleaved floats, writes it through libsndfile or LAME, and reads sound
 * files back to floats. Both encoders draw on one generator, so a WAV and an MP3 of the same Tone
 * start from identical samples. Nothing is kept between calls. A file that libsndfile cannot open
 * throws std::runtime_error with the library's reason.
 */
#include "kits/SoundFiles.h"

#include <lame/lame.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace kitstest {

namespace {

std::vector<float> Samples(const Tone& t) {
    const auto frames = static_cast<size_t>(std::llround(t.seconds * t.rate));
    std::vector<float> out(frames * t.channels);
    for (size_t i = 0; i < frames; ++i) {
        // A tone with a click on every beat of 120 BPM, so loops have an audible pulse.
        const double time = static_cast<double>(i) / t.rate;
        double v = t.amplitude * std::sin(2 * M_PI * t.hz * time);
        // The click is a constant offset over the first 10 ms of each half second, 441 frames at
        // 44.1 kHz. It adds to the sine, so an amplitude of 0.3 can reach 0.36 there.
        if (std::fmod(time, 0.5) < 0.01)
            v += 0.2 * t.amplitude;
        if (t.silent)
            v = 0;
        for (int c = 0; c < t.channels; ++c)
            out[i * t.channels + c] = static_cast<float>(v);
    }
    return out;
}

}  // namespace

void WriteSound(const std::filesystem::path& path, int format, const Tone& tone) {
    SF_INFO info{};
    info.samplerate = tone.rate;
    info.channels = tone.channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        throw std::runtime_error("sf_open " + path.string() + ": " + sf_strerror(nullptr));
    // Clipping is part of some fixtures: keep values beyond full scale as they are written.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const std::vector<float> s = Samples(tone);
    // Takes a count of frames, not floats: 88200 stereo values are 44100 frames.
    sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size() / tone.channels));
    sf_close(f);
}

void WriteWav16(const std::filesystem::path& path, const Tone& tone) {
    WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone);
}

void WriteMp3(const std::filesystem::path& path, const Tone& tone) {
    lame_t lame = lame_init();
    lame_set_in_samplerate(lame, tone.rate);
    lame_set_num_channels(lame, tone.channels);
    lame_set_mode(lame, tone.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, 192);
    lame_init_params(lame);
    const std::vector<float> s = Samples(tone);
    const int frames = static_cast<int>(s.size() / tone.channels);
    std::vector<float> l(frames), r(frames);
    for (int i = 0; i < frames; ++i) {
        l[i] = s[i * tone.channels];
        // For mono this is the same index as for l, so both sides match; for stereo it picks the
        // second channel.
        r[i] = s[i * tone.channels + tone.channels - 1];
    }
    // LAME's bound for one encode call is 1.25 bytes a sample plus 7200; the flush writes into the
    // room left over.
    std::vector<unsigned char> out(frames + frames / 4 + 7200 + 16384);
    int n = lame_encode_buffer_ieee_float(lame, l.data(), r.data(), frames, out.data(),
                                          static_cast<int>(out.size()));
    n += lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
    // The LAME tag over the first frame, as a file encoder writes it: it holds the encoder
    // delay and padding that a gapless decoder removes.
    std::vector<unsigned char> tag(4096);
    // Asked for after the flush, when the whole stream is known, and before lame_close frees the
    // encoder.
    const size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
    if (tagSize > 0 && tagSize <= static_cast<size_t>(n))
        std::copy(tag.begin(), tag.begin() + static_cast<long>(tagSize), out.begin());
    lame_close(lame);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), n);
}

Decoded Decode(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        throw std::runtime_error("cannot decode " + path.string() + ": " + sf_strerror(nullptr));
    Decoded d;
    d.rate = info.samplerate;
    d.channels = info.channels;
    d.interleaved.resize(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_float(f, d.interleaved.data(), info.frames);
    // The buffer was sized by the frame count in the header; cut to what was decoded, a short read
    // leaves no trailing zeros.
    d.interleaved.resize(static_cast<size_t>(got) * info.channels);
    sf_close(f);
    return d;
}

}  // namespace kitstest
