#pragma once
// Writes several stereo tracks of one take (the master and the mixer channels' stems) as
// lossless files with libsndfile, from blocks the audio thread hands over without blocking.
// Every track receives the same frames, so all files start on the same sample and have the
// same length. Each file is written under a temporary name (its name + ".part") and only
// renamed to its own name once it is complete, so a take cut short never leaves a file that
// looks finished.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "codec/StemFormat.h"
#include "codec/StemWriteError.h"

namespace codec {

class StemFileWriter {
  public:
    static constexpr size_t kMaxTracks = 17;  // the master and 16 channels
    static constexpr const char* kPartSuffix = ".part";

    // One track per path (at most kMaxTracks), stereo at `sampleRate`. The hand-over queue
    // holds `queueSeconds` of every track. The files are created by the writer's own
    // thread; a failure to create them shows in Failed(). Throws StemWriteError for bad
    // arguments.
    StemFileWriter(std::vector<std::string> paths, int sampleRate, StemFormat format,
                   double queueSeconds = 4.0);
    // Abandons the files unless Finish succeeded.
    ~StemFileWriter();
    StemFileWriter(const StemFileWriter&) = delete;
    StemFileWriter& operator=(const StemFileWriter&) = delete;

    // Real-time safe (no allocation, lock or I/O): `tracks[t]` holds `frames` interleaved
    // stereo frames of track t, for every track. False when the writer failed or was
    // finished; a queue without room for them fails the writer (a gap would misalign the
    // files), so producers faster than real time wait for FreeFrames first.
    bool Write(const float* const* tracks, size_t frames);
    // Frames of every track the queue can take right now.
    size_t FreeFrames() const;

    // Blocks while the queue is written, the files are finished, synced and renamed to
    // their own names. Throws StemWriteError (each time) if the writer failed; nothing of
    // the take is then left on disk. Idempotent.
    void Finish();
    // Blocks while the writer stops; removes every file of the take. Nothing after a
    // successful Finish.
    void Abandon();

    bool Failed() const { return _failed.load(std::memory_order_acquire); }
    std::string FailureText() const;
    uint64_t FramesWritten() const { return _framesWritten.load(std::memory_order_relaxed); }
    const std::vector<std::string>& Paths() const { return _paths; }
    StemFormat Format() const { return _format; }

  private:
    struct Track;
    enum class End { None, Finish, Abandon };

    void RunWorker();
    bool OpenAll();
    void DrainQueue();
    void WriteChunk(size_t from, size_t frames);
    void CloseAll(bool commit);
    void RemoveFiles();
    void Fail(const std::string& text);
    void Stop(End end);

    std::vector<std::string> _paths;
    int _sampleRate;
    StemFormat _format;
    size_t _tracks;
    std::vector<std::unique_ptr<Track>> _files;

    // Single-producer single-consumer ring of frames (every track's stereo pair, in track
    // order); positions count frames and grow without wrapping.
    std::vector<float> _ring;
    size_t _capacity = 0;
    size_t _mask = 0;
    std::atomic<uint64_t> _writePos{0};
    std::atomic<uint64_t> _readPos{0};

    std::atomic<bool> _wakePending{false};
    std::counting_semaphore<> _wakeup{0};

    std::atomic<bool> _failed{false};
    std::atomic<bool> _overrun{false};  // set by Write, turned into the failure by the worker
    std::atomic<End> _end{End::None};
    std::atomic<uint64_t> _framesWritten{0};
    bool _finished = false;  // under _controlMutex
    bool _stopped = false;   // under _controlMutex
    mutable std::mutex _failureMutex;
    std::string _failureText;
    std::mutex _controlMutex;

    std::vector<float> _scratch;  // one track's frames of a chunk, worker only
    std::thread _worker;
};

}  // namespace codec
