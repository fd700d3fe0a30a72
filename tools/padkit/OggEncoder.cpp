/*
 * Encodes a stereo sound as a complete Ogg Vorbis stream in memory at 44100 Hz. Samples go in as
 * chunks, come out of the analysis as blocks, then as packets, then as Ogg pages whose bytes are
 * appended to the result. A last chunk of zero frames tells the encoder to finish.
 */
#include "OggEncoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <stdexcept>

namespace padkit {

namespace {

// Copies at once, because the page points into the stream's own buffers, which later calls reuse.
void Append(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> EncodeOggVorbis(const Stereo& sound, int serial, float quality) {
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
    // Flushing ends the page after the headers, as Vorbis needs the audio to start on a fresh one.
    while (ogg_stream_flush(&os, &page) != 0)
        Append(out, page);

    const size_t chunk = 4096;
    size_t pos = 0;
    bool eos = false;
    while (!eos) {
        // pos never passes the frame count, so the subtraction cannot wrap. 10000 frames go in as
        // 4096, 4096, 1808 and then 0.
        size_t n = std::min(chunk, sound.Frames() - pos);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            std::copy(sound.l.begin() + pos, sound.l.begin() + pos + n, buf[0]);
            std::copy(sound.r.begin() + pos, sound.r.begin() + pos + n, buf[1]);
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            pos += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    Append(out, page);
                    if (ogg_page_eos(&page))
                        eos = true;
                }
            }
        }
        // Writes out what is still held back and ends the loop even if no page carried the end
        // mark.
        if (n == 0 && !eos) {
            while (ogg_stream_flush(&os, &page) != 0) {
                Append(out, page);
                if (ogg_page_eos(&page))
                    eos = true;
            }
            eos = true;
        }
    }
    // Cleared in the reverse order of setup, as the later states refer to the earlier ones.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace padkit
