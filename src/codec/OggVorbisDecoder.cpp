#include "codec/OggVorbisDecoder.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace codec {
namespace {

// The reader vorbisfile pulls the file through: a cursor over the caller's bytes.
struct MemoryReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

size_t ReadCallback(void* ptr, size_t size, size_t nmemb, void* source) {
    auto* r = static_cast<MemoryReader*>(source);
    if (size == 0 || nmemb == 0) {
        return 0;
    }
    const size_t available = r->size - r->pos;
    const size_t items = std::min(nmemb, available / size);
    std::memcpy(ptr, r->data + r->pos, items * size);
    r->pos += items * size;
    return items;
}

// Owns an open OggVorbis_File so every exit path clears it.
struct VorbisFile {
    OggVorbis_File vf{};
    bool open = false;
    ~VorbisFile() {
        if (open) {
            ov_clear(&vf);
        }
    }
};

std::string OpenErrorText(int code) {
    switch (code) {
        case OV_EREAD:
            return "read error";
        case OV_ENOTVORBIS:
            return "not a Vorbis stream";
        case OV_EVERSION:
            return "unsupported Vorbis version";
        case OV_EBADHEADER:
            return "invalid Vorbis header";
        case OV_EFAULT:
            return "internal decoder fault";
        default:
            return "cannot open stream (error " + std::to_string(code) + ")";
    }
}

constexpr size_t kPageHeaderSize = 27;
constexpr uint8_t kFlagBos = 0x02;
constexpr uint8_t kFlagEos = 0x04;

// Walks the Ogg pages one after the other, checking each page's checksum, and rejects a
// file that is not Ogg, is cut off (a partial page, or a logical stream without its final
// page) or holds a damaged page. vorbisfile alone would resynchronise over damage and
// silently return a shorter sound.
struct PageSummary {
    uint64_t lastGranule = 0;  // of the last page of the first stream that carries one
    size_t streams = 0;        // logical streams (links of a chained file)
};

PageSummary CheckPages(const uint8_t* data, size_t size) {
    PageSummary summary;
    struct StreamState {
        uint32_t serial;
        uint32_t nextSequence;
        bool ended;
    };
    std::vector<StreamState> streams;
    size_t pos = 0;
    bool allEnded = false;
    while (pos < size) {
        const size_t left = size - pos;
        if (left < 4 || std::memcmp(data + pos, "OggS", 4) != 0) {
            if (pos == 0) {
                throw DecodeError("not an Ogg file");
            }
            if (allEnded) {
                return summary;  // trailing bytes after complete streams carry no audio
            }
            throw DecodeError("corrupt Ogg data at offset " + std::to_string(pos));
        }
        if (left < kPageHeaderSize) {
            throw DecodeError("truncated Ogg page at offset " + std::to_string(pos));
        }
        const uint8_t* h = data + pos;
        if (h[4] != 0) {
            throw DecodeError("unsupported Ogg version at offset " + std::to_string(pos));
        }
        const size_t segments = h[26];
        const size_t headerSize = kPageHeaderSize + segments;
        if (left < headerSize) {
            throw DecodeError("truncated Ogg page at offset " + std::to_string(pos));
        }
        size_t bodySize = 0;
        for (size_t i = 0; i < segments; ++i) {
            bodySize += h[kPageHeaderSize + i];
        }
        if (left < headerSize + bodySize) {
            throw DecodeError("truncated Ogg page at offset " + std::to_string(pos));
        }

        // libogg computes the checksum over a header whose checksum field is zero, so the
        // check runs on a copy of the header.
        std::array<uint8_t, kPageHeaderSize + 255> header{};
        std::memcpy(header.data(), h, headerSize);
        ogg_page page{};
        page.header = header.data();
        page.header_len = static_cast<long>(headerSize);
        page.body = const_cast<unsigned char*>(h + headerSize);
        page.body_len = static_cast<long>(bodySize);
        ogg_page_checksum_set(&page);
        if (std::memcmp(header.data() + 22, h + 22, 4) != 0) {
            throw DecodeError("corrupt Ogg page at offset " + std::to_string(pos) +
                              " (checksum mismatch)");
        }

        const uint8_t flags = h[5];
        uint32_t serial = 0;
        std::memcpy(&serial, h + 14, 4);  // little-endian on every platform we build for
        auto it = std::find_if(streams.begin(), streams.end(),
                               [serial](const StreamState& s) { return s.serial == serial; });
        if (it == streams.end()) {
            if ((flags & kFlagBos) == 0) {
                throw DecodeError("corrupt Ogg data: stream without a first page at offset " +
                                  std::to_string(pos));
            }
            streams.push_back({serial, 0, false});
            it = streams.end() - 1;
        } else if (it->ended) {
            throw DecodeError("corrupt Ogg data: page after the end of its stream at offset " +
                              std::to_string(pos));
        }
        uint32_t sequence = 0;
        std::memcpy(&sequence, h + 18, 4);
        // A stream may number its first page freely; after that no page may be missing.
        if ((flags & kFlagBos) == 0 && sequence != it->nextSequence) {
            throw DecodeError("corrupt Ogg data: missing page before offset " +
                              std::to_string(pos));
        }
        it->nextSequence = sequence + 1;
        if (flags & kFlagEos) {
            it->ended = true;
        }
        int64_t granule = 0;
        std::memcpy(&granule, h + 6, 8);
        if (it == streams.begin() && granule > 0) {
            summary.lastGranule = static_cast<uint64_t>(granule);
        }
        allEnded = std::all_of(streams.begin(), streams.end(),
                               [](const StreamState& s) { return s.ended; });
        pos += headerSize + bodySize;
    }
    if (streams.empty()) {
        throw DecodeError("not an Ogg file");
    }
    if (!allEnded) {
        throw DecodeError("truncated Ogg file (stream has no final page)");
    }
    summary.streams = streams.size();
    return summary;
}

}  // namespace

PcmBuffer DecodeOggVorbis(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0) {
        throw DecodeError("empty Ogg Vorbis data");
    }
    const PageSummary pages = CheckPages(data, size);

    // The first bytes go to vorbisfile as its initial data, so that its sync buffer exists
    // before the first page search (libogg otherwise offsets its still null buffer, which
    // is undefined behaviour).
    const size_t initial = std::min<size_t>(size, 4096);
    MemoryReader reader{data, size, initial};
    // Opened as a stream, without seeking: the page walk above already knows the file is
    // whole, and vorbisfile's seekable open leaks on some damaged files and is left in the
    // last link of a chained file.
    ov_callbacks callbacks{ReadCallback, nullptr, nullptr, nullptr};
    VorbisFile file;
    const int openResult = ov_open_callbacks(&reader, &file.vf, reinterpret_cast<const char*>(data),
                                             static_cast<long>(initial), callbacks);
    if (openResult != 0) {
        throw DecodeError("invalid Ogg Vorbis data: " + OpenErrorText(openResult));
    }
    file.open = true;

    const vorbis_info* info = ov_info(&file.vf, -1);
    if (info == nullptr) {
        throw DecodeError("invalid Ogg Vorbis data: no stream information");
    }
    if (info->channels < 1 || info->channels > 2) {
        throw DecodeError("unsupported Ogg Vorbis channel count " + std::to_string(info->channels) +
                          " (mono or stereo only)");
    }
    if (info->rate < 1 || info->rate > 768000) {
        throw DecodeError("unsupported Ogg Vorbis sample rate " + std::to_string(info->rate));
    }

    PcmBuffer pcm;
    pcm.sampleRate = static_cast<int>(info->rate);
    pcm.channels = info->channels;
    const auto channels = static_cast<size_t>(pcm.channels);

    // The last granule position announces the length; trust it for the reservation only
    // as far as the file's size makes plausible.
    const uint64_t announced = pages.lastGranule * channels;
    if (announced > 0 && announced <= kMaxDecodedSamples && announced / 64 <= size) {
        pcm.samples.reserve(static_cast<size_t>(announced));
    }

    // vorbisfile reports a hole where one link of a chained file ends and the next begins;
    // the page walk has ruled out real gaps, so up to one hole per link is expected.
    size_t holes = 0;
    constexpr size_t kChunkBytes = 16384;
    std::vector<int16_t> chunk(kChunkBytes / sizeof(int16_t));
    for (;;) {
        int link = 0;
        const long got = ov_read(&file.vf, reinterpret_cast<char*>(chunk.data()),
                                 static_cast<int>(kChunkBytes), 0, 2, 1, &link);
        if (got == 0) {
            break;
        }
        if (got == OV_HOLE) {
            if (++holes > pages.streams) {
                throw DecodeError("corrupt Ogg Vorbis data (interrupted stream)");
            }
            continue;
        }
        if (got < 0) {
            throw DecodeError("corrupt Ogg Vorbis data (decode error " + std::to_string(got) + ")");
        }
        const vorbis_info* linkInfo = ov_info(&file.vf, link);
        if (linkInfo == nullptr || linkInfo->channels != pcm.channels ||
            linkInfo->rate != info->rate) {
            throw DecodeError(
                "unsupported Ogg Vorbis file: format changes between chained streams");
        }
        const size_t samples = static_cast<size_t>(got) / sizeof(int16_t);
        if (pcm.samples.size() + samples > kMaxDecodedSamples) {
            throw DecodeError("Ogg Vorbis stream too long");
        }
        pcm.samples.insert(pcm.samples.end(), chunk.begin(), chunk.begin() + samples);
    }
    if (pcm.samples.size() % channels != 0) {
        throw DecodeError("corrupt Ogg Vorbis data (partial frame)");
    }
    if (pcm.samples.empty()) {
        throw DecodeError("Ogg Vorbis file holds no audio");
    }
    return pcm;
}

}  // namespace codec
