/*
 * Makes the test tones, encodes them to Ogg Vorbis in memory and measures what a decoder returns.
 * Samples are interleaved 16-bit throughout, so sample c of frame i sits at i * channels + c. The
 * two measurements complement each other: ZeroCrossingHz finds the pitch without being told it,
 * while GoertzelPower gives the strength at a frequency the caller names.
 */
#include "TestSignals.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace codectest {

// Puts the same tone in each channel. peak is a fraction of 32767 and must not exceed 1, or the
// rounded value no longer fits int16_t.
std::vector<int16_t> Sine(int rate, int channels, size_t frames, double hz, double peak) {
    std::vector<int16_t> out(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const double v = peak * 32767.0 * std::sin(2.0 * std::numbers::pi * hz * i / rate);
        for (int c = 0; c < channels; ++c) {
            out[i * channels + c] = static_cast<int16_t>(std::lround(v));
        }
    }
    return out;
}

namespace {

// Copies at once because a page from libogg points into the stream's own buffers, which the next
// call on the stream may reuse.
void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& interleaved, int rate,
                                     int channels, float quality) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        throw std::runtime_error("vorbis_encode_init_vbr failed");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // The serial number is the same in each result, so files that are to be chained need a new one
    // first.
    ogg_stream_init(&os, 0x4c475244);

    std::vector<uint8_t> out;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    // Flushing, not pageout, forces the headers out, so the audio starts on a fresh page as Vorbis
    // requires.
    while (ogg_stream_flush(&os, &page) != 0) {
        AppendPage(out, page);
    }

    const size_t frames = interleaved.size() / static_cast<size_t>(channels);
    constexpr size_t kBlock = 1024;
    size_t done = 0;
    bool eos = false;
    while (!eos) {
        const size_t n = std::min(kBlock, frames - done);
        if (n == 0) {
            // Writing zero frames tells the encoder that the input has ended; it then marks the
            // last packet as the end of the stream.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) {
                    // Dividing by 32768 maps the 16-bit range to -1 up to just below 1.
                    buffer[c][i] = interleaved[(done + i) * channels + c] / 32768.0f;
                }
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        // One write may complete no block or several, so blocks, packets and pages are each
        // drained until none is left.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    AppendPage(out, page);
                    if (ogg_page_eos(&page)) {
                        eos = true;
                    }
                }
            }
        }
        // Pageout holds back a page that is not full yet, so the tail has to be flushed.
        if (n == 0) {
            while (ogg_stream_flush(&os, &page) != 0) {
                AppendPage(out, page);
                if (ogg_page_eos(&page)) {
                    eos = true;
                }
            }
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    // The DSP state refers to vi, so vi is cleared last.
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

double ZeroCrossingHz(const std::vector<int16_t>& interleaved, int channels, int channel, int rate,
                      size_t skip) {
    const size_t frames = interleaved.size() / static_cast<size_t>(channels);
    // Too short to hold one pair of neighbouring samples between the skipped ends.
    if (frames < 2 * skip + 2) {
        return 0.0;
    }
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = skip + 1; i < frames - skip; ++i) {
        const double a = interleaved[(i - 1) * channels + channel];
        const double b = interleaved[i * channels + channel];
        // Only rising crossings count, one per period of a sine.
        if (a < 0.0 && b >= 0.0) {
            // Interpolates between the two samples: -100 at frame 9 and 300 at frame 10 cross at
            // 9.25.
            const double t = (i - 1) + (-a) / (b - a);
            if (first < 0.0) {
                first = t;
            } else {
                // Counts the periods between crossings, so the first one only sets the start:
                // three crossings make two periods.
                ++crossings;
            }
            last = t;
        }
    }
    if (crossings == 0) {
        return 0.0;
    }
    return crossings * rate / (last - first);
}

// Runs the Goertzel recurrence, which yields one frequency's power without a whole transform. The
// range must lie inside the data, and count must not be zero because the result is divided by it.
double GoertzelPower(const std::vector<int16_t>& interleaved, int channels, int channel, int rate,
                     double hz, size_t begin, size_t count) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = begin; i < begin + count; ++i) {
        const double x = interleaved[i * channels + channel] / 32768.0;
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // A full-scale sine of `count` samples gives (count / 2)^2.
    return power / ((count / 2.0) * (count / 2.0));
}

}  // namespace codectest
