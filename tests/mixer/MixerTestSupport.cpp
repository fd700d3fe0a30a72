/*
 * Generates test signals, measures levels, encodes Ogg Vorbis data and drives a mixer system by
 * hand. A signal usually goes from Sine through Harness::MakeSound, which turns it into 16-bit
 * PCM, to Play; Render then pulls the mixed audio, and Rms, Peak or Envelope measure it. Rendered
 * audio is interleaved stereo and those three expect that layout, while CrossingsPerSecond takes
 * mono. Each Harness owns its system, and time there advances only as the test renders. Helpers
 * that cannot set up what a test needs throw, so the test stops at the cause.
 */
#include "MixerTestSupport.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace mixertest {

// The phase is computed from the frame index, not accumulated, so long signals do not drift. At
// 48000 Hz a 1000 Hz sine has a period of 48 frames and peaks at frame 12.
std::vector<float> Sine(double freq, double amplitude, int frames, int rate) {
    std::vector<float> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[static_cast<size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * freq * i / rate));
    return s;
}

// Clamping comes before scaling because a sample such as 1.5 would otherwise overflow 16 bits.
// Full scale maps to +/-32767, and 0.5 becomes 16384.
std::vector<int16_t> ToPcm16(const std::vector<float>& samples) {
    std::vector<int16_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    return out;
}

std::vector<float> Stereo(const std::vector<float>& mono) {
    std::vector<float> out(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
        out[2 * i] = out[2 * i + 1] = mono[i];
    return out;
}

// first and frames count stereo frames, not samples. The caller must keep first + frames within
// x.size() / 2 and pass at least one frame.
double Rms(const std::vector<float>& x, size_t first, size_t frames, int channel) {
    double sum = 0;
    for (size_t i = first; i < first + frames; ++i) {
        const double v = x[2 * i + static_cast<size_t>(channel)];
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(frames));
}

double Peak(const std::vector<float>& x, int channel) {
    double p = 0;
    for (size_t i = static_cast<size_t>(channel); i < x.size(); i += 2)
        p = std::max(p, static_cast<double>(std::fabs(x[i])));
    return p;
}

// The floor keeps silence finite: a ratio of 0 gives -240 dB instead of minus infinity. A ratio of
// 0.5 gives about -6 dB.
double Db(double ratio) {
    return 20.0 * std::log10(std::max(ratio, 1e-12));
}

// Subtracting the mean keeps a DC offset from hiding crossings, and counting only the upward ones
// gives one per cycle. For example, 100 crossings in 4800 frames at 48000 Hz make 1000 per second.
// The input must not be empty.
double CrossingsPerSecond(const std::vector<float>& mono, int rate) {
    double mean = 0;
    for (float v : mono)
        mean += v;
    mean /= static_cast<double>(mono.size());
    int crossings = 0;
    for (size_t i = 1; i < mono.size(); ++i)
        if (mono[i - 1] - mean < 0 && mono[i] - mean >= 0)
            ++crossings;
    return crossings * static_cast<double>(rate) / static_cast<double>(mono.size());
}

std::vector<float> Envelope(const std::vector<float>& x, int window) {
    std::vector<float> env;
    const size_t frames = x.size() / 2;
    // Only whole windows are measured: 1000 frames with a window of 96 give 10 values, and the
    // last 40 frames are dropped.
    for (size_t start = 0; start + static_cast<size_t>(window) <= frames;
         start += static_cast<size_t>(window))
        env.push_back(static_cast<float>(Rms(x, start, static_cast<size_t>(window), 0)));
    return env;
}

std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& pcm, int channels, int rate) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0)
        throw std::runtime_error("vorbis_encode_init_vbr failed");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 4242);
    ogg_page og;
    auto append = [&](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    // Flushing forces the three header packets out even though they do not fill a page, so the
    // audio packets start on a fresh page as Vorbis in Ogg requires.
    while (ogg_stream_flush(&os, &og) != 0)
        append(og);
    // Moves every block the encoder has ready through analysis and bitrate management into the Ogg
    // stream. Pages are taken only once they are full; a remainder waits for more packets or the
    // final flush.
    auto drain = [&] {
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op) == 1) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0)
                    append(og);
            }
        }
    };
    const size_t frames = pcm.size() / static_cast<size_t>(channels);
    for (size_t start = 0; start < frames; start += 1024) {
        const size_t n = std::min<size_t>(1024, frames - start);
        // The encoder wants planar floats, one array per channel, so the loop below separates the
        // interleaved input and scales it to -1..1.
        float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buf[c][i] =
                    pcm[(start + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] /
                    32768.0f;
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        drain();
    }
    // Writing zero frames marks the end of the signal; the drain after it fetches the last blocks,
    // which the encoder held back until then.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &og) != 0)
        append(og);
    // Tears down in reverse order of setup; vi goes last because the encoder state was built on
    // it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

Harness::Harness(int blockFrames, int rate, int maxVoices) {
    mixer::SystemSettings s;
    s.sampleRate = rate;
    s.blockFrames = blockFrames;
    s.maxVoices = maxVoices;
    _system = std::make_unique<mixer::System>(s);
    _system->Start(mixer::DriverKind::Manual);
}

mixer::Sound Harness::MakeSound(const std::vector<float>& samples, int channels, int rate,
                                bool looping) {
    std::vector<int16_t> pcm = ToPcm16(samples);
    mixer::Sound sound;
    // The size is passed in frames, so 100 samples are 100 mono frames or 50 stereo frames.
    if (_system->CreateSoundFromPcm(pcm.data(), pcm.size() / static_cast<size_t>(channels),
                                    channels, rate, looping, &sound) != mixer::Result::Ok)
        throw std::runtime_error("CreateSoundFromPcm failed");
    return sound;
}

mixer::Voice Harness::Play(const mixer::Sound& sound, mixer::Group group, bool paused) {
    mixer::Voice v;
    if (_system->PlaySound(sound, group, paused, &v) != mixer::Result::Ok)
        throw std::runtime_error("PlaySound failed");
    return v;
}

mixer::Unit Harness::AddToMaster(mixer::UnitType type) {
    mixer::Unit u;
    // If creation fails, the || skips AddUnit, so an empty handle is not put into the chain.
    if (_system->CreateUnit(type, &u) != mixer::Result::Ok ||
        Master().AddUnit(0, u) != mixer::Result::Ok)
        throw std::runtime_error("could not add unit");
    return u;
}

std::vector<float> Harness::Render(int frames) {
    // Two samples per frame, left first, so index 100 in a result is the left channel of frame 50.
    // Successive calls continue where the last one ended.
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    _system->Update();  // as a frame does: the calls made so far, then the audio
    _system->RenderFrames(frames, out.data());
    return out;
}

}  // namespace mixertest
