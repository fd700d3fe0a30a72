/*
 * Converts between PcmBuffer and the bytes of a WAV file, with the whole file in memory each way.
 * Writing checks the buffer, takes the header from MakeWavHeader and lays the samples out low byte
 * first. Reading walks the chunk list, remembers the format and where the samples lie, and
 * validates the two together only after the walk, so their order does not matter.
 */
#include "codec/WavFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "codec/OggVorbisDecoder.h"
#include "codec/WavHeader.h"

namespace codec {

int16_t FloatToPcm16(float v) {
    if (!(v == v)) {
        return 0;
    }
    // nearbyint follows the current rounding mode, by default ties to even: 0.5 gives 16383.5 and
    // so 16384. 1.0 gives 32767 and -1.0 gives -32767; -32768 needs an input beyond -1. Saturating
    // before the cast matters, as converting an out-of-range float to an integer is undefined.
    const float scaled = std::nearbyint(v * 32767.0f);
    if (scaled >= 32767.0f) {
        return 32767;
    }
    if (scaled <= -32768.0f) {
        return -32768;
    }
    return static_cast<int16_t>(scaled);
}

void WriteWavFile(const std::string& path, const PcmBuffer& pcm) {
    if (pcm.channels < 1 || pcm.sampleRate < 1 ||
        pcm.samples.size() % static_cast<size_t>(pcm.channels) != 0) {
        throw WavError("cannot write WAV file '" + path + "': invalid PCM buffer");
    }
    const uint64_t dataBytes = pcm.samples.size() * sizeof(int16_t);
    if (dataBytes > kWavMaxDataBytes) {
        throw WavError("cannot write WAV file '" + path + "': too long for the WAV format");
    }
    // Opened only after the checks above, so a refused buffer leaves an existing file untouched.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    if (!file) {
        throw WavError("cannot create WAV file '" + path + "': " + std::strerror(errno));
    }
    const auto header = MakeWavHeader(pcm.sampleRate, pcm.channels, dataBytes);
    std::vector<uint8_t> data(static_cast<size_t>(dataBytes));
    for (size_t i = 0; i < pcm.samples.size(); ++i) {
        // Split by hand so the file is little-endian on any host: -2 is 0xFFFE and is stored as FE
        // FF.
        const auto v = static_cast<uint16_t>(pcm.samples[i]);
        data[2 * i] = static_cast<uint8_t>(v & 0xff);
        data[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size() ||
        std::fwrite(data.data(), 1, data.size(), file.get()) != data.size() ||
        std::fflush(file.get()) != 0) {
        throw WavError("cannot write WAV file '" + path + "': " + std::strerror(errno));
    }
    // Closed by hand because the last error may show only here; release() keeps the unique_ptr
    // from closing it again.
    if (std::fclose(file.release()) != 0) {
        throw WavError("cannot write WAV file '" + path + "': " + std::strerror(errno));
    }
}

namespace {

// The casts come before the shifts: a byte promoted to int and shifted by 24 could run into the
// sign bit.
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

PcmBuffer ReadWavFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw DecodeError("cannot open WAV file '" + path + "'");
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw DecodeError("cannot read WAV file '" + path + "'");
    }
    const std::string where = "WAV file '" + path + "'";
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        throw DecodeError("not a " + where);
    }

    bool haveFormat = false;
    int channels = 0, rate = 0, bits = 0, blockAlign = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t pos = 12;
    // Each chunk is a 4-byte name, a 4-byte size and a body; fewer than 8 bytes left ends the
    // walk.
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        const size_t size = U32(chunk + 4);
        const size_t bodyAt = pos + 8;
        const size_t available = bytes.size() - bodyAt;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || size > available) {
                throw DecodeError("corrupt format chunk in " + where);
            }
            const uint8_t* f = chunk + 8;
            int tag = U16(f);
            channels = U16(f + 2);
            // A rate of 0x80000000 or more turns negative here and is refused by the rate < 1
            // check below.
            rate = static_cast<int>(U32(f + 4));
            blockAlign = U16(f + 12);
            bits = U16(f + 14);
            if (tag == 0xFFFE) {  // WAVE_FORMAT_EXTENSIBLE: the sub-format decides
                if (size < 40) {
                    throw DecodeError("corrupt extensible format chunk in " + where);
                }
                // The sub-format starts 24 bytes into the body, and its first two bytes hold the
                // actual format tag.
                tag = U16(f + 24);
            }
            if (tag != 1 || bits != 16) {
                throw DecodeError("unsupported " + where + " (16-bit integer PCM only)");
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A writer that died before fixing its header leaves a size past the end (or
            // 0xFFFFFFFF); the samples that are there are still good.
            data = bytes.data() + bodyAt;
            dataSize = std::min(size, available);
            if (size <= available) {
                pos = bodyAt + size + (size & 1);
                continue;
            }
            break;
        }
        // An unknown chunk cut off by the end of the file ends the walk without an error; what was
        // found before it still counts.
        if (size > available) {
            break;
        }
        // Bodies are padded to an even length that the size leaves out: a 5-byte body takes 6
        // bytes.
        pos = bodyAt + size + (size & 1);
    }
    if (!haveFormat) {
        throw DecodeError("no format chunk in " + where);
    }
    // Also keeps the division below away from zero, since blockAlign must be 2 to 16.
    if (channels < 1 || channels > 8 || rate < 1 || blockAlign != channels * 2) {
        throw DecodeError("invalid format in " + where);
    }
    if (data == nullptr) {
        throw DecodeError("no data chunk in " + where);
    }
    PcmBuffer pcm;
    pcm.sampleRate = rate;
    pcm.channels = channels;
    // A trailing partial frame is dropped: 10 bytes of stereo make 2 frames, or 4 samples.
    const size_t frames = dataSize / static_cast<size_t>(blockAlign);
    pcm.samples.resize(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < pcm.samples.size(); ++i) {
        pcm.samples[i] = static_cast<int16_t>(U16(data + 2 * i));
    }
    return pcm;
}

}  // namespace codec
