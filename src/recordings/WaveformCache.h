#pragma once
// Small pictures of recordings for the records list: the peak level of each of kColumns
// equal slices of a recording, computed on a worker from the decoded MP3 and kept beside
// a record in the records directory as "<record name>.peaks" (never listed as a record).
// A cache that is missing or damaged, or that was made from an MP3 of another size or
// modification time (older than the record, or another record of that name), is built
// again. Files outside the records directory (the fresh recording) are measured
// but never cached. Format: docs/recordings.md.

#include <cstdint>
#include <string>
#include <vector>

#include "codec/PcmBuffer.h"
#include "core/Task.h"

namespace recordings {

class WaveformCache {
  public:
    static constexpr int kColumns = 200;
    static constexpr const char* kExtension = ".peaks";
    // Largest column count a cache file may hold.
    static constexpr uint32_t kMaxColumns = 4096;

    using Peaks = std::vector<uint8_t>;  // 0..255 of full scale, one per column

    // The cache file of a record's MP3 ("<dir>/Beat.mp3" -> "<dir>/Beat.peaks").
    static std::string CacheFileFor(const std::string& mp3Path);

    // Main thread. The peaks of the file, read from its cache or built on a worker; fails
    // (with "file not found: <path>" or the decoder's error) when the file cannot be read.
    // Jobs run one at a time, each holding one decoded recording in memory; asking for a
    // file whose job is queued or running shares that job.
    static core::Task<Peaks> Request(const std::string& mp3Path);

    // The blocking work behind Request (worker threads): a valid cache's peaks, else the
    // decoded file's peaks, written to `cachePath` unless it is empty.
    static Peaks LoadOrBuild(const std::string& mp3Path, const std::string& cachePath);
    static Peaks ComputePeaks(const codec::PcmBuffer& pcm, int columns = kColumns);

    // Decodes done so far by LoadOrBuild (cache misses), for tests and diagnostics.
    static int Builds();
};

}  // namespace recordings
