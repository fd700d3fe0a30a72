#include "kits/OggEncoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <stdexcept>

namespace kits {

namespace {

void Append(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> EncodeOggVorbis(const Stereo& sound, int serial, float quality, bool loop) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, 44100, quality) != 0) {
        vorbis_info_clear(&vi);
        throw std::runtime_error("vorbis_encode_init_vbr failed");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "padkit");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);

    std::vector<uint8_t> out;
    out.reserve(sound.Frames() / 4);
    ogg_packet header, comm, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comm);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0)
        Append(out, page);

    // A loop is encoded with its own start appended, so the last blocks see the audio that
    // really follows them; the packet that reaches the loop's length then ends the stream
    // with that exact granule position, and decoders drop what lies beyond it. Without
    // this, the encoder's zero padding leaves a small step at the loop point.
    const size_t frames = sound.Frames();
    const size_t extra = loop ? std::min<size_t>(frames, 4096) : 0;
    const size_t total = frames + extra;
    auto sampleAt = [&](const std::vector<float>& ch, size_t i) { return ch[i % frames]; };
    const size_t chunk = 4096;
    size_t pos = 0;
    bool done = false;
    auto emit = [&](ogg_packet& packet) {
        if (done)
            return;
        if (packet.granulepos >= static_cast<ogg_int64_t>(frames) && frames > 0) {
            packet.granulepos = static_cast<ogg_int64_t>(frames);
            packet.e_o_s = 1;
            done = true;
        }
        ogg_stream_packetin(&os, &packet);
        while ((done ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) != 0)
            Append(out, page);
    };
    while (!done) {
        size_t n = std::min(chunk, total - pos);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                buf[0][i] = sampleAt(sound.l, pos + i);
                buf[1][i] = sampleAt(sound.r, pos + i);
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            pos += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1)
                emit(packet);
        }
        if (n == 0 && !done) {
            // The encoder ended without reaching the length (cannot happen with whole
            // streams); close what there is.
            while (ogg_stream_flush(&os, &page) != 0)
                Append(out, page);
            done = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace kits
