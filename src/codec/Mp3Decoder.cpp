#include "codec/Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace codec {

namespace {

// A generous upper bound on the PCM frames one byte of MP3 holds (8 kbit/s at 8 kHz: 8).
constexpr uint64_t kMaxFramesPerByte = 48;

struct Handle {
    mpg123_handle* mh = nullptr;
    bool open = false;
    ~Handle() {
        if (mh != nullptr) {
            if (open) {
                mpg123_close(mh);
            }
            mpg123_delete(mh);
        }
    }
};

std::string HandleError(mpg123_handle* mh) {
    const char* text = mpg123_strerror(mh);
    return text != nullptr ? text : "unknown error";
}

}  // namespace

PcmBuffer DecodeMp3File(const std::string& path) {
    static std::once_flag initOnce;
    static int initResult = MPG123_OK;
    std::call_once(initOnce, [] { initResult = mpg123_init(); });
    if (initResult != MPG123_OK) {
        throw DecodeError("cannot initialise the MP3 decoder");
    }

    Handle h;
    int err = MPG123_OK;
    h.mh = mpg123_new(nullptr, &err);
    if (h.mh == nullptr) {
        throw DecodeError(std::string("cannot create the MP3 decoder: ") +
                          mpg123_plain_strerror(err));
    }
    mpg123_param(h.mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // 16-bit output at the stream's own rate and channel count, never resampled.
    mpg123_format_none(h.mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) {
        mpg123_format(h.mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }

    if (mpg123_open(h.mh, path.c_str()) != MPG123_OK) {
        throw DecodeError("cannot open MP3 file '" + path + "': " + HandleError(h.mh));
    }
    h.open = true;

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(h.mh, &rate, &channels, &encoding) != MPG123_OK) {
        throw DecodeError("no MPEG audio in '" + path + "': " + HandleError(h.mh));
    }
    if (encoding != MPG123_ENC_SIGNED_16 || (channels != 1 && channels != 2) || rate <= 0) {
        throw DecodeError("unsupported MP3 format in '" + path + "'");
    }
    // The format is fixed now; a later change would mean a different stream.
    mpg123_format_none(h.mh);
    mpg123_format(h.mh, rate, channels, encoding);

    PcmBuffer pcm;
    pcm.sampleRate = static_cast<int>(rate);
    pcm.channels = channels;
    const off_t length = mpg123_length(h.mh);
    if (length > 0) {
        if (static_cast<uint64_t>(length) * static_cast<uint64_t>(channels) >
            kMaxMp3DecodedSamples) {
            throw DecodeError("MP3 file '" + path + "' is too long");
        }
        // The length comes from the stream's own header and may claim anything up to the
        // cap: reserve no more than the file's bytes could decode to (at the lowest bit
        // rates one byte carries under 48 frames), the vector grows past that if need be.
        uint64_t frames = static_cast<uint64_t>(length);
        std::error_code ec;
        const uintmax_t bytes = std::filesystem::file_size(path, ec);
        if (!ec)
            frames = std::min<uint64_t>(frames, static_cast<uint64_t>(bytes) * kMaxFramesPerByte);
        pcm.samples.reserve(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    }

    std::vector<int16_t> chunk(32768);
    int idle = 0;
    for (;;) {
        size_t done = 0;
        const int rc = mpg123_read(h.mh, reinterpret_cast<unsigned char*>(chunk.data()),
                                   chunk.size() * sizeof(int16_t), &done);
        const size_t samples = done / sizeof(int16_t);
        if (pcm.samples.size() + samples > kMaxMp3DecodedSamples) {
            throw DecodeError("MP3 file '" + path + "' is too long");
        }
        pcm.samples.insert(pcm.samples.end(), chunk.begin(), chunk.begin() + samples);
        if (rc == MPG123_DONE) {
            break;
        }
        if (rc == MPG123_NEW_FORMAT) {
            long r = 0;
            int c = 0, e = 0;
            mpg123_getformat(h.mh, &r, &c, &e);
            if (r != rate || c != channels || e != encoding) {
                throw DecodeError("MP3 file '" + path + "' changes format midway");
            }
            continue;
        }
        if (rc != MPG123_OK) {
            throw DecodeError("cannot decode MP3 file '" + path + "': " + HandleError(h.mh));
        }
        // A decoder that keeps answering without output would otherwise spin forever.
        idle = samples == 0 ? idle + 1 : 0;
        if (idle > 1000) {
            throw DecodeError("MP3 decoder makes no progress on '" + path + "'");
        }
    }
    if (pcm.samples.size() % static_cast<size_t>(channels) != 0) {
        pcm.samples.resize(pcm.samples.size() - pcm.samples.size() % channels);
    }
    if (pcm.samples.empty()) {
        throw DecodeError("MP3 file '" + path + "' holds no audio");
    }
    return pcm;
}

}  // namespace codec
