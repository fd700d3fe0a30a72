/*
 * Encodes 16-bit PCM to an MP3 file on a worker thread, so the thread that delivers audio waits
 * for neither the encoder nor the disk. Write copies a block into a ring buffer and wakes the
 * worker, which drains the ring in chunks, encodes them and writes the result. One thread at a
 * time may call Write, as the write position is advanced without a lock. Flush and Dispose post a
 * request and wait on _controlCv for the worker to answer it. The first failure is kept, later
 * audio is discarded, and Flush and Dispose throw it.
 */
#include "codec/Mp3FileWriter.h"

#include <fcntl.h>
#include <lame/lame.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/Log.h"

namespace codec {
namespace {

// Counted in frames, one sample per channel: a stereo chunk is 4096 x 4 = 16384 bytes, and the
// output buffer for it is 5120 + 7200 = 12320 bytes.
constexpr size_t kChunkFrames = 4096;
// LAME's documented worst case for the output of one encode call.
constexpr size_t kMp3BufferBytes = kChunkFrames * 5 / 4 + 7200;
// Room for the LAME/Xing info frame (one frame at the highest bit rate and lowest rate).
constexpr size_t kTagBufferBytes = 8192;

// Gives the smallest power of two that is not below v: 192000 becomes 262144, a power of two stays
// as it is, and 0 gives 1.
size_t NextPowerOfTwo(size_t v) {
    size_t p = 1;
    while (p < v) {
        p <<= 1;
    }
    return p;
}

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// Opens `path` as a new, empty file for writing. A regular file already there (or the one
// a symbolic link leads to) is replaced by a new file renamed over it, not truncated: a
// writer that still has the old one open writes on into that file alone, never into the
// new one. Anything else at the path (a device such as /dev/full) is opened as it is.
int OpenReplacing(const std::string& path) {
    std::string target = path;
    struct stat st {};
    // lstat looks at the link itself where stat would follow it. The link is resolved first
    // because a rename over it would replace the link and leave the file it leads to untouched.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            // realpath fails for a link whose target does not exist. Opening through the link
            // creates that target, and there is no old file to protect.
            return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
        target = resolved;
        std::free(resolved);
    }
    // A rename would put a regular file in place of the device, so it is opened directly. It
    // exists already, hence no O_CREAT.
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    }
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The temporary file sits beside the target because rename cannot cross file systems.
        // Process id and counter keep names apart between processes and between writers in one
        // process, as in "a.mp3.new-1234-0".
        const std::string temp = target + ".new-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1));
        // O_EXCL refuses a name that is already taken, perhaps by a leftover file, and the loop
        // then tries the next counter value.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return -1;
        }
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            // close and unlink may change errno, and the constructor builds its message from it.
            const int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = err;
            return -1;
        }
        // The descriptor stays with the file through the rename, so writing simply continues under
        // the final name.
        return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

// Frees the encoder even when a constructor throws: the writer's own destructor does not run then,
// but those of its finished members do.
struct Mp3FileWriter::Encoder {
    lame_global_flags* lame = nullptr;
    ~Encoder() {
        if (lame != nullptr) {
            lame_close(lame);
        }
    }
};

Mp3FileWriter::Mp3FileWriter(const std::string& path, const WaveFormat& format, int abrKbps)
    : _path(path), _format(format), _encoder(std::make_unique<Encoder>()) {
    // Runs before the file is opened, so an unsupported format or bit rate leaves an existing
    // recording at the path untouched.
    SetUp(abrKbps);
    _fd = OpenReplacing(path);
    if (_fd < 0) {
        throw Mp3WriteError("cannot create MP3 file '" + path + "': " + ErrnoText(errno));
    }
    // Started last, because the worker uses the ring, the encoder and the descriptor from its
    // first pass on.
    _worker = std::thread([this] { RunWorker(); });
}

Mp3FileWriter::Mp3FileWriter(int fd, const std::string& path, const WaveFormat& format, int abrKbps)
    : _path(path), _format(format) {
    // This constructor takes over fd from the call onwards, so a failed set-up has to close it
    // before the exception goes on.
    try {
        _encoder = std::make_unique<Encoder>();
        SetUp(abrKbps);
    } catch (...) {
        ::close(fd);
        throw;
    }
    _fd = fd;
    _worker = std::thread([this] { RunWorker(); });
}

void Mp3FileWriter::SetUp(int abrKbps) {
    const WaveFormat& format = _format;
    const std::string& path = _path;
    // The derived fields must agree with the basic ones, since the ring is sized by avgBytesPerSec
    // and cut into frames by blockAlign. For 48000 Hz stereo that means a block align of 4 and
    // 192000 bytes per second.
    if (format.formatTag != 1 || format.bitsPerSample != 16 ||
        (format.channels != 1 && format.channels != 2) || format.sampleRate <= 0 ||
        format.blockAlign != format.channels * 2 ||
        format.avgBytesPerSec != format.sampleRate * format.blockAlign) {
        throw Mp3WriteError("unsupported MP3 input format for '" + path +
                            "': 16-bit PCM, 1 or 2 channels, block align channels x 2 expected");
    }
    if (abrKbps < 8 || abrKbps > 320) {
        throw Mp3WriteError("unsupported MP3 average bit rate " + std::to_string(abrKbps) +
                            " kbit/s");
    }

    lame_global_flags* lame = lame_init();
    if (lame == nullptr) {
        throw Mp3WriteError("cannot initialise the MP3 encoder");
    }
    // Handed to its owner at once, so the throw below does not leak it.
    _encoder->lame = lame;
    lame_set_num_channels(lame, format.channels);
    lame_set_in_samplerate(lame, format.sampleRate);
    lame_set_mode(lame, format.channels == 2 ? JOINT_STEREO : MONO);
    // Presets 8..320 select average bit rate encoding at that many kbit/s.
    lame_set_preset(lame, abrKbps);
    lame_set_VBR(lame, vbr_abr);
    lame_set_VBR_mean_bitrate_kbps(lame, abrKbps);
    lame_set_bWriteVbrTag(lame, 1);
    // With no ID3 tag in front, the info frame is the first thing in the file, and FinishStream
    // can write the final one at offset 0.
    lame_set_write_id3tag_automatic(lame, 0);
    if (lame_init_params(lame) < 0) {
        throw Mp3WriteError("the MP3 encoder rejects " + std::to_string(format.sampleRate) +
                            " Hz, " + std::to_string(format.channels) + " channel(s) at " +
                            std::to_string(abrKbps) + " kbit/s");
    }

    const size_t queueBytes =
        static_cast<size_t>(format.avgBytesPerSec) * static_cast<size_t>(kQueueSeconds);
    // With a power of two, a position is turned into an index by a mask. The positions themselves
    // keep counting up, so a full ring (difference equal to the size) and an empty one (difference
    // 0) stay distinct.
    _ring.resize(NextPowerOfTwo(queueBytes));
    _ringMask = _ring.size() - 1;
    _chunk.resize(kChunkFrames * static_cast<size_t>(format.blockAlign));
    if (format.channels == 1) {
        _monoScratch.resize(kChunkFrames);
    }
    _mp3.resize(std::max(kMp3BufferBytes, kTagBufferBytes));
}

Mp3FileWriter::~Mp3FileWriter() {
    if (_disposed.load(std::memory_order_acquire)) {
        return;  // a failure was reported by Dispose already
    }
    // An exception that leaves a destructor ends the process, so here the failure can only be
    // logged. Callers that want to know about it must call Dispose themselves.
    try {
        Dispose();
    } catch (const std::exception& e) {
        core::Log::Error(std::string("MP3 writer closed with an error: ") + e.what());
    }
}

// Takes a block whole or not at all and never waits for room. A refused block is counted and
// reported by Dispose. An empty block succeeds even after a failure.
bool Mp3FileWriter::Write(const uint8_t* bytes, size_t count) {
    if (count == 0) {
        return true;
    }
    if (_failed.load(std::memory_order_acquire) || _disposed.load(std::memory_order_acquire) ||
        bytes == nullptr) {
        _dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    const uint64_t write = _writePos.load(std::memory_order_relaxed);
    // Pairs with the release store in DrainQueue: space seen as free here has already been copied
    // out by the worker.
    const uint64_t read = _readPos.load(std::memory_order_acquire);
    if (count > _ring.size() - static_cast<size_t>(write - read)) {
        _dropped.fetch_add(1, std::memory_order_relaxed);
        Wake();
        return false;
    }
    const size_t at = static_cast<size_t>(write) & _ringMask;
    // The block may wrap round the end. In a ring of 16 bytes at index 14, a block of 5 puts 2
    // bytes at the end and 3 at the start. Without a wrap the second copy has length 0.
    const size_t first = std::min(count, _ring.size() - at);
    std::memcpy(_ring.data() + at, bytes, first);
    std::memcpy(_ring.data(), bytes + first, count - first);
    // Published only after the bytes are in place. The strict order against the flag in Wake
    // matters too: either this thread finds the flag cleared and wakes the worker, or the worker's
    // next drain sees the new position.
    _writePos.store(write + count, std::memory_order_seq_cst);
    Wake();
    return true;
}

size_t Mp3FileWriter::FreeBytes() const {
    // On the writing thread the result can only be too low, because the worker does nothing but
    // free space in the meantime.
    const uint64_t write = _writePos.load(std::memory_order_relaxed);
    const uint64_t read = _readPos.load(std::memory_order_acquire);
    return _ring.size() - static_cast<size_t>(write - read);
}

void Mp3FileWriter::Wake() {
    // Only the call that sets the flag releases the semaphore, so many writes in a row leave at
    // most one wake-up outstanding.
    if (!_wakePending.exchange(true, std::memory_order_seq_cst)) {
        _wakeup.release();
    }
}

void Mp3FileWriter::Flush() {
    ThrowIfFailed();
    if (_disposed.load(std::memory_order_acquire)) {
        return;
    }
    // Tickets start at 1. If two calls hold tickets 1 and 2 and the worker answers 2, both are
    // done. The wait covers whole frames queued before the call, but not samples that LAME still
    // holds back for a later frame.
    const uint64_t ticket = _flushRequested.fetch_add(1) + 1;
    Wake();
    std::unique_lock lock(_controlMutex);
    // _stopped ends the wait as well, since a ticket drawn after the worker's last look would
    // otherwise never be answered.
    _controlCv.wait(lock, [&] { return _flushDone >= ticket || _stopped; });
    lock.unlock();
    ThrowIfFailed();
}

void Mp3FileWriter::Dispose() {
    // The exchange lets exactly one caller stop and join the worker, as a thread cannot be joined
    // twice.
    if (!_disposed.exchange(true)) {
        _stopRequested.store(true);
        Wake();
        if (_worker.joinable()) {
            _worker.join();
        }
        const uint64_t dropped = DroppedBlocks();
        if (dropped > 0) {
            core::Log::Warning("MP3 writer dropped " + std::to_string(dropped) + " block(s) of '" +
                               _path + "'");
        }
    } else {
        // Another thread is disposing: this call too returns only once the stream is
        // finished and the file closed (the process may end right after it).
        std::unique_lock lock(_controlMutex);
        _controlCv.wait(lock, [&] { return _stopped; });
    }
    // Later calls throw the stored failure again, so it reaches each caller and not just the
    // first.
    ThrowIfFailed();
}

std::string Mp3FileWriter::FailureText() const {
    std::lock_guard lock(_controlMutex);
    return _failureText;
}

void Mp3FileWriter::ThrowIfFailed() const {
    if (Failed()) {
        throw Mp3WriteError(FailureText());
    }
}

void Mp3FileWriter::Fail(const std::string& text) {
    {
        std::lock_guard lock(_controlMutex);
        if (!_failureText.empty()) {
            return;  // the first failure is the one worth reporting
        }
        _failureText = text;
    }
    // Raised after the text is stored, so a thread that sees the flag finds the message. The lock
    // is already released when the log is written.
    _failed.store(true, std::memory_order_release);
    core::Log::Error(text);
}

void Mp3FileWriter::RunWorker() {
    for (;;) {
        _wakeup.acquire();
        // Cleared before the requests and the write position are read. Cleared after the drain, it
        // could swallow the wake-up for a block that arrived in between, and that block would sit
        // in the ring until the next one.
        _wakePending.store(false, std::memory_order_seq_cst);
        // Both requests are read before draining, so everything written ahead of them is in this
        // drain. Read afterwards, a ticket could be answered while its audio was still queued.
        const uint64_t flushTicket = _flushRequested.load();
        const bool stop = _stopRequested.load();
        DrainQueue();
        if (stop) {
            // The file is finished and closed before _stopped is set, which is what a second
            // caller of Dispose waits for.
            FinishStream();
            std::lock_guard lock(_controlMutex);
            _stopped = true;
            _flushDone = flushTicket;
            _controlCv.notify_all();
            return;
        }
        if (flushTicket != 0) {
            std::lock_guard lock(_controlMutex);
            if (flushTicket > _flushDone) {
                _flushDone = flushTicket;
                _controlCv.notify_all();
            }
        }
    }
}

void Mp3FileWriter::DrainQueue() {
    const size_t frameBytes = static_cast<size_t>(_format.blockAlign);
    for (;;) {
        const uint64_t read = _readPos.load(std::memory_order_relaxed);
        const uint64_t write = _writePos.load(std::memory_order_seq_cst);
        const size_t available = static_cast<size_t>(write - read);
        // Only whole frames are taken: of 10 bytes in stereo, 8 go to the encoder and 2 stay until
        // the rest of their frame arrives.
        const size_t frames = std::min(available / frameBytes, kChunkFrames);
        if (frames == 0) {
            return;
        }
        const size_t bytes = frames * frameBytes;
        const size_t at = static_cast<size_t>(read) & _ringMask;
        const size_t first = std::min(bytes, _ring.size() - at);
        std::memcpy(_chunk.data(), _ring.data() + at, first);
        std::memcpy(_chunk.data() + first, _ring.data(), bytes - first);
        // The chunk is a private copy by now, so the space is given back before the slow encoding
        // starts.
        _readPos.store(read + bytes, std::memory_order_release);
        // After a failure the ring is still emptied, but its contents are thrown away.
        if (!Failed()) {
            EncodeChunk(_chunk.data(), frames);
        }
    }
}

void Mp3FileWriter::EncodeChunk(const uint8_t* bytes, size_t frames) {
    int produced = 0;
    const int n = static_cast<int>(frames);
    const int capacity = static_cast<int>(_mp3.size());
    if (_format.channels == 2) {
        produced = lame_encode_buffer_interleaved(
            _encoder->lame, reinterpret_cast<short*>(const_cast<uint8_t*>(bytes)), n, _mp3.data(),
            capacity);
    } else {
        // The encoder wants one array per channel, so mono audio is passed as both left and right.
        std::memcpy(_monoScratch.data(), bytes, frames * sizeof(int16_t));
        produced = lame_encode_buffer(_encoder->lame, _monoScratch.data(), _monoScratch.data(), n,
                                      _mp3.data(), capacity);
    }
    if (produced < 0) {
        Fail("MP3 encoding failed for '" + _path + "' (LAME error " + std::to_string(produced) +
             ")");
        return;
    }
    // LAME often returns 0 bytes while it gathers samples for a full frame, and WriteAll then does
    // nothing.
    WriteAll(_mp3.data(), static_cast<size_t>(produced));
    if (!Failed()) {
        // Counts PCM frames, and only once the output they produced has been written without a
        // failure.
        _framesWritten.fetch_add(frames, std::memory_order_relaxed);
    }
}

void Mp3FileWriter::WriteAll(const unsigned char* data, size_t size) {
    // write may take only part of the data, so the loop goes on from where it stopped. A call
    // interrupted by a signal is repeated and is no failure.
    while (size > 0 && !Failed()) {
        const ssize_t n = ::write(_fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("cannot write MP3 file '" + _path + "': " + ErrnoText(errno));
            return;
        }
        if (n == 0) {
            Fail("cannot write MP3 file '" + _path + "': no progress");
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void Mp3FileWriter::FinishStream() {
    if (!Failed()) {
        // Brings out the samples LAME still holds. It has to come before the info frame is
        // fetched, as the frame count is not final until then.
        const int produced =
            lame_encode_flush(_encoder->lame, _mp3.data(), static_cast<int>(_mp3.size()));
        if (produced < 0) {
            Fail("MP3 encoding failed for '" + _path + "' while finishing (LAME error " +
                 std::to_string(produced) + ")");
        } else {
            WriteAll(_mp3.data(), static_cast<size_t>(produced));
        }
    }
    if (!Failed()) {
        // The info frame LAME reserved as the first frame now gets the real frame count,
        // encoder delay and padding, so players know the exact length.
        const size_t tagSize = lame_get_lametag_frame(_encoder->lame, _mp3.data(), _mp3.size());
        // When the buffer is too small, LAME returns the size it needs and writes no frame.
        if (tagSize > _mp3.size()) {
            Fail("MP3 info frame of '" + _path + "' does not fit its buffer");
        } else if (tagSize > 0) {
            size_t done = 0;
            while (done < tagSize) {
                // pwrite goes to the given offset and leaves the file position alone. A result of
                // 0 sets no errno, so EIO stands in for it in the message.
                const ssize_t n =
                    ::pwrite(_fd, _mp3.data() + done, tagSize - done, static_cast<off_t>(done));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    Fail("cannot write the MP3 info frame of '" + _path +
                         "': " + ErrnoText(n < 0 ? errno : EIO));
                    break;
                }
                done += static_cast<size_t>(n);
            }
        }
    }
    if (!Failed()) {
        struct stat st {};
        if (::fstat(_fd, &st) == 0 && S_ISREG(st.st_mode)) {
            // No name leads to the file any more, so the recording would vanish on close although
            // each write succeeded. The descriptor alone would not show this.
            if (st.st_nlink == 0) {
                Fail("MP3 file '" + _path + "' was removed while it was written");
            } else if (::fsync(_fd) != 0) {
                Fail("cannot write MP3 file '" + _path + "': " + ErrnoText(errno));
            }
        }
    }
    // Closed after a failure too, or the descriptor would leak. An error from close is reported
    // only if nothing failed before.
    if (::close(_fd) != 0 && !Failed()) {
        Fail("cannot close MP3 file '" + _path + "': " + ErrnoText(errno));
    }
    _fd = -1;
}

}  // namespace codec
