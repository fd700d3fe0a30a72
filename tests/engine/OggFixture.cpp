/*
 * Synthesises short test sounds and encodes them as Ogg Vorbis in memory. The two generators fill
 * an interleaved stereo buffer at 44100 Hz and pass it to the encoder, which turns samples into
 * analysis blocks, blocks into packets and packets into pages appended to the result. No state is
 * kept between calls.
 */
#include "OggFixture.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <stdexcept>

namespace enginetest {

std::vector<uint8_t> EncodeOgg(const std::vector<float>& pcm, int channels, int rate) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.5f) != 0)
        throw std::runtime_error("vorbis_encode_init_vbr failed");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    std::vector<uint8_t> out;
    auto append = [&](const ogg_page& og) {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    ogg_packet h, hc, hcode;
    vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
    ogg_stream_packetin(&os, &h);
    ogg_stream_packetin(&os, &hc);
    ogg_stream_packetin(&os, &hcode);
    ogg_page og;
    // Flushing forces the three header packets out now, because Vorbis requires the audio to begin
    // on a fresh page.
    while (ogg_stream_flush(&os, &og))
        append(og);

    const size_t frames = pcm.size() / channels;
    size_t pos = 0;
    const size_t chunk = 4096;
    bool eos = false;
    while (!eos) {
        // After the last samples this is 0, and that round tells the encoder that the input has
        // ended. Empty input gets there at once.
        size_t n = std::min(chunk, frames - pos);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t f = 0; f < n; ++f)
                for (int c = 0; c < channels; ++c)
                    buf[c][f] = pcm[(pos + f) * channels + c];
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            pos += n;
        }
        // One chunk may complete no block or several, so each level is drained before more samples
        // go in.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    append(og);
                    if (ogg_page_eos(&og))
                        eos = true;
                }
            }
        }
        if (n == 0) {
            // Writes out whatever is still waiting in a page that never filled up.
            while (ogg_stream_flush(&os, &og))
                append(og);
            eos = true;
        }
    }
    // The analysis state refers to `vi`, so `vi` is cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<uint8_t> MakeClickLoop(int bpm, int bars, float toneHz, float toneLevel) {
    const int rate = 44100;
    // At 120 bpm: 44100 * 60 / 120 = 22050 frames. The division drops any remainder, so the loop
    // is always a whole number of equal beats.
    const int64_t beatFrames = static_cast<int64_t>(rate) * 60 / bpm;
    const int64_t frames = beatFrames * 4 * bars;
    std::vector<float> pcm(static_cast<size_t>(frames) * 2);
    const double twoPi = 6.283185307179586;
    for (int64_t f = 0; f < frames; ++f) {
        float s = toneLevel * static_cast<float>(std::sin(twoPi * toneHz * f / rate));
        const int64_t inBeat = f % beatFrames;
        // The click fades to nothing over 220 frames, about 5 ms, and is loudest near the start of
        // the beat. At the default level the sum stays within 0.8.
        if (inBeat < 220)
            s += 0.6f * static_cast<float>(std::sin(twoPi * 3000.0 * f / rate)) *
                 (1.0f - static_cast<float>(inBeat) / 220.0f);
        pcm[2 * f] = s;
        pcm[2 * f + 1] = s;
    }
    return EncodeOgg(pcm, 2, rate);
}

std::vector<uint8_t> MakeTone(float toneHz, int ms, float level) {
    const int rate = 44100;
    const int frames = rate * ms / 1000;
    std::vector<float> pcm(static_cast<size_t>(frames) * 2);
    for (int f = 0; f < frames; ++f) {
        // The last 441 frames, 10 ms, fall in a straight line to avoid a click at the end. For 150
        // ms there are 6615 frames, so the fade covers 6175 to 6614.
        float env = f > frames - 441 ? static_cast<float>(frames - f) / 441.0f : 1.0f;
        float s = level * env * static_cast<float>(std::sin(6.283185307179586 * toneHz * f / rate));
        pcm[2 * f] = s;
        pcm[2 * f + 1] = s;
    }
    return EncodeOgg(pcm, 2, rate);
}

}  // namespace enginetest
