#pragma once
// Encodes a live 16-bit PCM stream to an MP3 file with LAME (average bit rate, LAME/Xing tag
// for exact length). The audio thread hands blocks over without blocking; the writer's own
// worker thread encodes them in order and writes the file.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "codec/Mp3WriteError.h"
#include "codec/WaveFormat.h"

namespace codec {

class Mp3FileWriter {
  public:
    // Seconds of audio the hand-over queue holds before blocks are dropped.
    static constexpr int kQueueSeconds = 8;

    // Creates (replaces) the file and sets up LAME with the ABR preset of `abrKbps`. A file
    // already at the path is replaced by a new one rather than truncated, so a writer still
    // finishing the old file never writes into this one.
    // Throws Mp3WriteError if the format is not 16-bit PCM of 1 or 2 channels, if LAME
    // rejects the settings, or if the file cannot be created.
    Mp3FileWriter(const std::string& path, const WaveFormat& format, int abrKbps = 256);
    // Writes into `fd`, a new empty file the caller opened for writing (exclusively, say);
    // `path` names it in messages. The writer owns the descriptor from here on and closes
    // it, also when it throws as above.
    Mp3FileWriter(int fd, const std::string& path, const WaveFormat& format, int abrKbps = 256);
    // Disposes the writer if it was not disposed yet (blocking); a failure is logged, not
    // thrown.
    ~Mp3FileWriter();
    Mp3FileWriter(const Mp3FileWriter&) = delete;
    Mp3FileWriter& operator=(const Mp3FileWriter&) = delete;

    // Real-time safe (no allocation, lock or I/O): copies the interleaved 16-bit bytes into
    // the preallocated queue and wakes the worker. Returns false, counting a dropped block,
    // when the queue lacks room, the writer failed or it was disposed.
    bool Write(const uint8_t* bytes, size_t count);
    // Blocks until everything queued so far is encoded and the resulting frames are written.
    // Throws Mp3WriteError if the writer has failed.
    void Flush();
    // Blocks while the queue is encoded, the stream is finished, the LAME/Xing tag is
    // written at the start of the file and the file is synced and closed. Idempotent: a
    // call while another thread disposes waits until that has finished the file; throws
    // Mp3WriteError (each time) if the writer has failed.
    void Dispose();

    bool Failed() const { return _failed.load(std::memory_order_acquire); }
    std::string FailureText() const;
    uint64_t DroppedBlocks() const { return _dropped.load(std::memory_order_relaxed); }
    // Frames encoded so far whose MP3 output reached the file.
    uint64_t FramesWritten() const { return _framesWritten.load(std::memory_order_relaxed); }
    // Bytes the hand-over queue can take right now. A producer faster than real time (an
    // offline render) waits for room instead of losing blocks.
    size_t FreeBytes() const;
    const std::string& Path() const { return _path; }
    const WaveFormat& Format() const { return _format; }

  private:
    struct Encoder;

    void SetUp(int abrKbps);
    void Wake();
    void RunWorker();
    void DrainQueue();
    void EncodeChunk(const uint8_t* bytes, size_t frames);
    void FinishStream();
    void WriteAll(const unsigned char* data, size_t size);
    void Fail(const std::string& text);
    void ThrowIfFailed() const;

    std::string _path;
    WaveFormat _format;
    int _fd = -1;
    std::unique_ptr<Encoder> _encoder;

    // Single-producer single-consumer byte ring; positions grow without wrapping.
    std::vector<uint8_t> _ring;
    size_t _ringMask = 0;
    std::atomic<uint64_t> _writePos{0};
    std::atomic<uint64_t> _readPos{0};

    // Wake-up of the worker: the flag keeps the semaphore from counting every block.
    std::atomic<bool> _wakePending{false};
    std::counting_semaphore<> _wakeup{0};

    std::atomic<bool> _failed{false};
    std::atomic<bool> _disposed{false};
    std::atomic<uint64_t> _dropped{0};
    std::atomic<uint64_t> _framesWritten{0};

    // Control between the calling thread and the worker (never touched by Write).
    mutable std::mutex _controlMutex;
    std::condition_variable _controlCv;
    std::atomic<uint64_t> _flushRequested{0};
    uint64_t _flushDone = 0;
    std::atomic<bool> _stopRequested{false};
    bool _stopped = false;
    std::string _failureText;

    // Worker-side buffers, allocated once.
    std::vector<uint8_t> _chunk;
    std::vector<int16_t> _monoScratch;
    std::vector<unsigned char> _mp3;

    std::thread _worker;
};

}  // namespace codec
