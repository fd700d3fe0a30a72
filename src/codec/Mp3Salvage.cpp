/*
 * Recovers the audio of an MP3 by hopping from frame header to frame header, without decoding
 * anything. Scan reads four bytes at a frame's offset, lets ParseHeader derive the frame's length,
 * and adds that length to reach the next header. It never searches for a later sync, so the first
 * mismatch ends the walk. WriteAudioFrames then copies the byte range Scan reported, reopening the
 * path, so it needs the Frames result of the same file. Both read through File, which turns system
 * call failures into exceptions.
 */
#include "codec/Mp3Salvage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace codec {
namespace {

struct Header {
    uint32_t bytes = 0;
    uint32_t samples = 0;
    int sampleRate = 0;
    uint32_t sideInfo = 0;  // bytes of side information behind the 4-byte header
};

// A layer III frame header, or bytes == 0.
Header ParseHeader(const uint8_t* h) {
    Header out;
    // A frame starts with eleven set bits: all of the first byte and the top three of the second.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return out;
    const int version = (h[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (h[1] >> 1) & 3;    // 1: layer III
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    // Besides the reserved values this refuses bit rate index 0 (free format), whose frame length
    // the header does not give. It also keeps the table lookups below in bounds.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return out;
    static constexpr std::array<int, 15> kMpeg1 = {0,   32,  40,  48,  56,  64,  80, 96,
                                                   112, 128, 160, 192, 224, 256, 320};
    static constexpr std::array<int, 15> kMpeg2 = {0,  8,  16, 24,  32,  40,  48, 56,
                                                   64, 80, 96, 112, 128, 144, 160};
    static constexpr std::array<int, 3> kRates = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int kbps = (mpeg1 ? kMpeg1 : kMpeg2)[static_cast<size_t>(bitrateIndex)];
    int rate = kRates[static_cast<size_t>(rateIndex)];
    if (version == 2)
        rate /= 2;
    else if (version == 0)
        rate /= 4;
    const int padding = (h[2] >> 1) & 1;
    const bool mono = (h[3] >> 6) == 3;
    out.sampleRate = rate;
    out.samples = mpeg1 ? 1152 : 576;
    // The integer division drops the fraction and the padding bit adds one byte: MPEG-1 at 128
    // kbps and 44100 Hz gives 18432000 / 44100 = 417, or 418 with padding.
    out.bytes = static_cast<uint32_t>((mpeg1 ? 144000 : 72000) * kbps / rate + padding);
    out.sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    return out;
}

uint32_t BigEndian32(const uint8_t* p) {
    // Widening before the shift matters: a byte of 0x80 or more shifted by 24 as a plain int would
    // not fit.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

class File {
  public:
    explicit File(const std::string& path) : _path(path) {
        // O_NOFOLLOW makes the open fail if the last path component is a symbolic link.
        _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (_fd < 0)
            Fail("cannot open");
    }
    ~File() {
        if (_fd >= 0)
            ::close(_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    uint64_t Size() {
        struct stat st {};
        if (::fstat(_fd, &st) != 0)
            Fail("cannot read");
        if (!S_ISREG(st.st_mode))
            throw std::runtime_error(_path + ": not a regular file");
        return static_cast<uint64_t>(st.st_size);
    }
    // Reads exactly `size` bytes at `offset`; false at the end of the file.
    bool ReadAt(uint64_t offset, uint8_t* data, size_t size) {
        size_t done = 0;
        while (done < size) {
            // pread may return fewer bytes than asked for, so the loop continues behind what has
            // arrived.
            const ssize_t n =
                ::pread(_fd, data + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                Fail("cannot read");
            if (n == 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    [[noreturn]] void Fail(const char* what) const {
        // Reads errno, so it must be called right after the failed system call.
        throw std::runtime_error(std::string(what) + " " + _path + ": " + std::strerror(errno));
    }

  private:
    std::string _path;
    int _fd = -1;
};

}  // namespace

Mp3Salvage::Frames Mp3Salvage::Scan(const std::string& path) {
    File file(path);
    Frames out;
    out.fileBytes = file.Size();
    if (out.fileBytes > kMaxBytes)
        throw std::runtime_error(path + ": " + std::to_string(out.fileBytes) +
                                 " bytes, more than a recording can hold");
    // Room for a header, the side information and the info frame's first fields.
    std::array<uint8_t, 4 + 32 + 12> head{};
    uint64_t at = 0;
    uint32_t declaredFrames = 0;
    bool declared = false;
    for (bool first = true;; first = false) {
        if (at + 4 > out.fileBytes || !file.ReadAt(at, head.data(), 4))
            break;
        const Header h = ParseHeader(head.data());
        if (h.bytes == 0 || at + h.bytes > out.fileBytes)
            break;  // a frame cut short, or no frame: the stream ends here
        // The info frame sets the rate too, so the audio must match it. Bit rate and channel mode
        // may change from frame to frame.
        if (out.sampleRate != 0 && h.sampleRate != out.sampleRate)
            break;  // not the same stream
        out.sampleRate = h.sampleRate;
        // The length test keeps the tag fields inside this frame; at most 4 + 32 + 12 = 48 bytes
        // are read, exactly the size of head.
        if (first && h.bytes >= 4 + h.sideInfo + 12 &&
            file.ReadAt(at, head.data(), 4 + h.sideInfo + 12)) {
            const uint8_t* tag = head.data() + 4 + h.sideInfo;
            if (std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0) {
                out.hasInfoFrame = true;
                // Bit 0 of the flags says that a frame count follows them.
                if (BigEndian32(tag + 4) & 1) {
                    declared = true;
                    declaredFrames = BigEndian32(tag + 8);
                }
                at += h.bytes;
                out.audioStart = at;
                continue;
            }
        }
        ++out.audioFrames;
        out.samplesPerChannel += h.samples;
        at += h.bytes;
    }
    out.audioEnd = out.audioFrames > 0 ? at : out.audioStart;
    // Any bytes behind the last frame, such as an ID3v1 tag, leave this false.
    out.finished = out.hasInfoFrame && declared && declaredFrames == out.audioFrames &&
                   out.audioFrames > 0 && at == out.fileBytes;
    return out;
}

void Mp3Salvage::WriteAudioFrames(const std::string& path, const Frames& frames, int toFd) {
    File file(path);
    std::vector<uint8_t> buffer(64 * 1024);
    for (uint64_t at = frames.audioStart; at < frames.audioEnd;) {
        // A range of 150000 bytes goes out as 65536, 65536 and 18928.
        const size_t n =
            static_cast<size_t>(std::min<uint64_t>(buffer.size(), frames.audioEnd - at));
        if (!file.ReadAt(at, buffer.data(), n))
            throw std::runtime_error(path + ": shorter than it was a moment ago");
        for (size_t done = 0; done < n;) {
            const ssize_t w = ::write(toFd, buffer.data() + done, n - done);
            if (w < 0 && errno == EINTR)
                continue;
            // A result of 0 sets no errno, so it is reported as EIO instead of being retried
            // forever.
            if (w <= 0)
                throw std::runtime_error(std::string("cannot write the recovered take: ") +
                                         std::strerror(w < 0 ? errno : EIO));
            done += static_cast<size_t>(w);
        }
        at += n;
    }
    // Write errors can surface only here, when the data is forced to disk. The descriptor stays
    // open for the caller.
    if (::fsync(toFd) != 0)
        throw std::runtime_error(std::string("cannot write the recovered take: ") +
                                 std::strerror(errno));
}

}  // namespace codec
