/*
 * Moves float blocks from the audio thread through a lock-free ring to one worker thread, which
 * opens, encodes, closes and renames the files. Write copies frames in, publishes _writePos and
 * wakes RunWorker; DrainQueue hands chunks to WriteChunk, which separates the tracks, then
 * publishes _readPos to give the space back. Finish and Abandon set _end and join the worker
 * before they look at the outcome. A failure goes through Fail on the worker, which removes the
 * take's files; frames still queued are then discarded.
 */
#include "codec/StemFileWriter.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace codec {
namespace {

// Bounds one step of the worker: _scratch holds 4096 * 2 floats, and ring space is given back
// after each chunk rather than after the whole backlog.
constexpr size_t kChunkFrames = 4096;
// An hour of 192 kHz audio per track at most: the queue's size stays sane.
constexpr double kMaxQueueSeconds = 60.0;

// Rounding up lets a mask map positions into the ring: 192000 gives 262144, an exact power stays
// as it is, and 0 gives 1.
size_t NextPowerOfTwo(size_t v) {
    size_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// The file under libsndfile: our own descriptor, so a failing write keeps its errno (a
// full disk reads "No space left on device", a file-size limit "File too large").
struct FileIo {
    int fd = -1;
    sf_count_t pos = 0;
    // Not reset once set, so an error stays visible even if a later libsndfile call reports
    // success.
    int err = 0;
};

sf_count_t IoLength(void* user) {
    auto* io = static_cast<FileIo*>(user);
    struct stat st {};
    if (::fstat(io->fd, &st) != 0) {
        io->err = errno;
        return -1;
    }
    return st.st_size;
}

// Any whence but SEEK_CUR and SEEK_END counts from 0. A failed length query or a target before the
// start returns -1 and leaves pos alone; a target past the end is accepted.
sf_count_t IoSeek(sf_count_t offset, int whence, void* user) {
    auto* io = static_cast<FileIo*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = io->pos;
    else if (whence == SEEK_END)
        base = IoLength(user);
    if (base < 0 || base + offset < 0)
        return -1;
    io->pos = base + offset;
    return io->pos;
}

sf_count_t IoRead(void* ptr, sf_count_t count, void* user) {
    auto* io = static_cast<FileIo*>(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(io->fd, static_cast<char*>(ptr) + done,
                                  static_cast<size_t>(count - done), io->pos);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
        io->pos += n;
    }
    return done;
}

// Loops because pwrite may take only part of the bytes, and retries when a signal interrupts it.
// After a failure the returned count falls short and the errno stays in io->err for Why.
sf_count_t IoWrite(const void* ptr, sf_count_t count, void* user) {
    auto* io = static_cast<FileIo*>(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(io->fd, static_cast<const char*>(ptr) + done,
                                   static_cast<size_t>(count - done), io->pos);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that makes no progress: the disk is full.
            if (io->err == 0)
                io->err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
        io->pos += n;
    }
    return done;
}

sf_count_t IoTell(void* user) {
    return static_cast<FileIo*>(user)->pos;
}

int SndfileFormat(StemFormat format) {
    return format == StemFormat::Flac24 ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_24)
                                        : (SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

}  // namespace

const char* StemExtension(StemFormat format) {
    return format == StemFormat::Flac24 ? ".flac" : ".wav";
}

std::optional<StemFormat> ParseStemFormat(const std::string& name) {
    if (name == "flac")
        return StemFormat::Flac24;
    if (name == "wav")
        return StemFormat::WavFloat;
    return std::nullopt;
}

// libsndfile holds a pointer to io while the stream is open, so a Track must not move; the
// unique_ptrs in _files keep its address fixed.
struct StemFileWriter::Track {
    std::string path;  // final name
    std::string part;  // written here until the take is complete
    FileIo io;
    SNDFILE* file = nullptr;
    bool renamed = false;  // the complete file has its own name
    SF_VIRTUAL_IO vio{IoLength, IoSeek, IoRead, IoWrite, IoTell};

    // Why the last call failed: the system's reason where there is one.
    std::string Why() const {
        if (io.err != 0)
            return std::strerror(io.err);
        // Needs the stream still open; CloseAll has already closed it and builds its text from
        // sf_close's result.
        return sf_strerror(file);
    }
};

StemFileWriter::StemFileWriter(std::vector<std::string> paths, int sampleRate, StemFormat format,
                               double queueSeconds)
    : _paths(std::move(paths)), _sampleRate(sampleRate), _format(format), _tracks(_paths.size()) {
    if (_tracks == 0 || _tracks > kMaxTracks)
        throw StemWriteError("a take has 1.." + std::to_string(kMaxTracks) +
                             " lossless tracks, not " + std::to_string(_tracks));
    if (sampleRate <= 0 || sampleRate > 384000)
        throw StemWriteError("unsupported sample rate " + std::to_string(sampleRate));
    for (const std::string& p : _paths) {
        auto t = std::make_unique<Track>();
        t->path = p;
        t->part = p + kPartSuffix;
        _files.push_back(std::move(t));
    }
    const double seconds = std::clamp(queueSeconds, 0.1, kMaxQueueSeconds);
    // The default 4 s at 48000 Hz asks for 192000 frames and gets 262144, about 5.5 s.
    _capacity = NextPowerOfTwo(static_cast<size_t>(seconds * sampleRate));
    _mask = _capacity - 1;
    _ring.assign(_capacity * _tracks * 2, 0.0f);
    _scratch.assign(kChunkFrames * 2, 0.0f);
    // Started last, because the worker uses the files, ring and scratch buffer at once.
    _worker = std::thread([this] { RunWorker(); });
}

StemFileWriter::~StemFileWriter() {
    Abandon();
}

bool StemFileWriter::Write(const float* const* tracks, size_t frames) {
    if (Failed() || _overrun.load(std::memory_order_relaxed) ||
        _end.load(std::memory_order_relaxed) != End::None)
        return false;
    // Only the producer moves _writePos, so relaxed is enough. The acquire on _readPos pairs with
    // the release in DrainQueue: slots counted as free are no longer being read.
    const uint64_t w = _writePos.load(std::memory_order_relaxed);
    const uint64_t r = _readPos.load(std::memory_order_acquire);
    if (frames > _capacity - static_cast<size_t>(w - r)) {
        // A gap would misalign the files: the take gives them up (the worker says so).
        _overrun.store(true, std::memory_order_release);
        if (!_wakePending.exchange(true, std::memory_order_acq_rel))
            _wakeup.release();
        return false;
    }
    const size_t stride = _tracks * 2;
    for (size_t f = 0; f < frames; ++f) {
        // Positions keep growing and the mask wraps them: with a capacity of 262144 and w =
        // 262000, frame 144 of the block lands in slot 0.
        float* slot = _ring.data() + ((w + f) & _mask) * stride;
        for (size_t t = 0; t < _tracks; ++t) {
            slot[2 * t] = tracks[t][2 * f];
            slot[2 * t + 1] = tracks[t][2 * f + 1];
        }
    }
    _writePos.store(w + frames, std::memory_order_release);
    // Only the call that flips _wakePending from false releases the semaphore, so permits do not
    // pile up while the worker is busy.
    if (!_wakePending.exchange(true, std::memory_order_acq_rel))
        _wakeup.release();
    return true;
}

// The worker can only raise this number and Write alone lowers it, so a block that fits now still
// fits when the same producer writes it.
size_t StemFileWriter::FreeFrames() const {
    const uint64_t w = _writePos.load(std::memory_order_relaxed);
    const uint64_t r = _readPos.load(std::memory_order_acquire);
    return _capacity - static_cast<size_t>(w - r);
}

std::string StemFileWriter::FailureText() const {
    std::lock_guard<std::mutex> lock(_failureMutex);
    return _failureText;
}

void StemFileWriter::Fail(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(_failureMutex);
        if (_failed.load(std::memory_order_relaxed))
            return;
        _failureText = text;
    }
    // Nothing half-written stays: the files go at once, which also gives their space back
    // to the MP3 of the same take.
    CloseAll(false);
    RemoveFiles();
    // Set last, so whoever sees Failed() finds the text stored and the files already closed and
    // removed.
    _failed.store(true, std::memory_order_release);
}

bool StemFileWriter::OpenAll() {
    for (auto& t : _files) {
        // The name carries the recording process's id: a file there is this process's
        // earlier take or a dead process's leftover, never another writer's.
        ::unlink(t->part.c_str());
        // O_EXCL and O_NOFOLLOW make the open fail if the name is taken again after the unlink;
        // O_RDWR lets IoRead use the same descriptor.
        t->io.fd =
            ::open(t->part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (t->io.fd < 0) {
            Fail("cannot create " + t->part + ": " + std::strerror(errno));
            return false;
        }
        SF_INFO info{};
        info.samplerate = _sampleRate;
        info.channels = 2;
        info.format = SndfileFormat(_format);
        t->file = sf_open_virtual(&t->vio, SFM_WRITE, &info, &t->io);
        if (t->file == nullptr) {
            Fail("cannot create " + t->part + ": " + sf_strerror(nullptr));
            return false;
        }
        // Integer files clip what lies beyond full scale instead of wrapping it around.
        sf_command(t->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
    return true;
}

void StemFileWriter::RunWorker() {
    const bool opened = OpenAll();
    for (;;) {
        // Read before the drain, so the last pass takes every frame queued before the stop was
        // requested. Read afterwards, it could end the loop with a block still in the ring.
        const End end = _end.load(std::memory_order_acquire);
        DrainQueue();
        if (end != End::None)
            break;
        _wakeup.acquire();
        _wakePending.store(false, std::memory_order_release);
    }
    if (!opened || Failed())
        return;
    if (_end.load(std::memory_order_acquire) == End::Finish) {
        CloseAll(true);
    } else {
        CloseAll(false);
        RemoveFiles();
    }
}

void StemFileWriter::DrainQueue() {
    if (_overrun.load(std::memory_order_acquire) && !Failed())
        Fail("the lossless files could not keep up with the recording (the disk was too slow)");
    for (;;) {
        const uint64_t r = _readPos.load(std::memory_order_relaxed);
        const uint64_t w = _writePos.load(std::memory_order_acquire);
        if (r == w)
            return;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(w - r, kChunkFrames));
        // After a failure the frames are dropped, but _readPos still advances and the queue
        // empties.
        if (!Failed())
            WriteChunk(static_cast<size_t>(r), n);
        _readPos.store(r + n, std::memory_order_release);
    }
}

// Gathers one track at a time from the interleaved slots: with 3 tracks a slot has 6 floats, and
// track 1 takes indexes 2 and 3.
void StemFileWriter::WriteChunk(size_t from, size_t frames) {
    const size_t stride = _tracks * 2;
    for (size_t t = 0; t < _tracks; ++t) {
        for (size_t f = 0; f < frames; ++f) {
            const float* slot = _ring.data() + ((from + f) & _mask) * stride;
            _scratch[2 * f] = slot[2 * t];
            _scratch[2 * f + 1] = slot[2 * t + 1];
        }
        Track& track = *_files[t];
        const sf_count_t n = static_cast<sf_count_t>(frames);
        if (sf_writef_float(track.file, _scratch.data(), n) != n || track.io.err != 0) {
            Fail("cannot write " + track.part + ": " + track.Why());
            return;
        }
    }
    // Reached only when every track took the chunk, so it counts frames per track.
    _framesWritten.fetch_add(frames, std::memory_order_relaxed);
}

// With commit, every file is finished, synced and closed before the first rename, so an error in
// one track shows before any final name appears. Without it errors are ignored, as the callers
// delete the files next.
void StemFileWriter::CloseAll(bool commit) {
    std::string failure;
    for (auto& t : _files) {
        if (t->file != nullptr) {
            // Finishing the stream writes its header (FLAC's STREAMINFO with the length).
            const int rc = sf_close(t->file);
            t->file = nullptr;
            if (commit && failure.empty() && (rc != 0 || t->io.err != 0))
                failure = "cannot finish " + t->part + ": " +
                          (t->io.err != 0 ? std::strerror(t->io.err) : sf_error_number(rc));
        }
        if (t->io.fd >= 0) {
            if (commit && failure.empty() && ::fsync(t->io.fd) != 0)
                failure = "cannot write " + t->part + ": " + std::strerror(errno);
            if (::close(t->io.fd) != 0 && commit && failure.empty())
                failure = "cannot write " + t->part + ": " + std::strerror(errno);
            t->io.fd = -1;
        }
    }
    if (!commit)
        return;
    if (failure.empty()) {
        for (auto& t : _files) {
            if (::rename(t->part.c_str(), t->path.c_str()) != 0) {
                failure =
                    "cannot rename " + t->part + " to " + t->path + ": " + std::strerror(errno);
                break;
            }
            t->renamed = true;
        }
    }
    if (failure.empty()) {
        // The renames themselves survive a crash once the directory is synced.
        const std::string dir = std::filesystem::path(_files.front()->path).parent_path().string();
        const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        return;
    }
    // Fail calls CloseAll again, but with commit false and every handle closed, so it ends there;
    // RemoveFiles then also takes back tracks already renamed.
    Fail(failure);
}

// A final name is unlinked only if this take's rename put the file there.
void StemFileWriter::RemoveFiles() {
    for (auto& t : _files) {
        ::unlink(t->part.c_str());
        if (t->renamed)
            ::unlink(t->path.c_str());
        t->renamed = false;
    }
}

// The first End wins: a later call cannot turn an abandoned take into a finished one. The
// semaphore is released whatever _wakePending says, since the worker may be asleep with an empty
// queue. Callers hold _controlMutex.
void StemFileWriter::Stop(End end) {
    End expected = End::None;
    _end.compare_exchange_strong(expected, end, std::memory_order_acq_rel);
    _wakeup.release();
    if (_worker.joinable())
        _worker.join();
    _stopped = true;
}

void StemFileWriter::Finish() {
    std::lock_guard<std::mutex> lock(_controlMutex);
    if (!_stopped)
        Stop(End::Finish);
    if (Failed())
        throw StemWriteError(FailureText());
    if (_end.load(std::memory_order_acquire) != End::Finish)
        throw StemWriteError("the lossless files of this take were abandoned");
    _finished = true;
}

void StemFileWriter::Abandon() {
    std::lock_guard<std::mutex> lock(_controlMutex);
    if (!_stopped)
        Stop(End::Abandon);
    if (_finished || Failed())
        return;
    RemoveFiles();
}

}  // namespace codec
