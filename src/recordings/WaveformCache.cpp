#include "recordings/WaveformCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "codec/Mp3Decoder.h"
#include "core/Async.h"
#include "core/Log.h"
#include "core/TestResets.h"
#include "recordings/RecordsListTools.h"

namespace fs = std::filesystem;

namespace recordings {

namespace {

constexpr char kMagic[4] = {'L', 'G', 'P', 'K'};
constexpr uint8_t kVersion = 1;
constexpr size_t kHeaderSize = 4 + 4 + 8 + 8 + 4;

std::atomic<int> g_builds{0};

// What a cache was made from: the MP3's size and modification time.
struct Stamp {
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
};

bool StatFile(const std::string& path, Stamp* stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp->size = static_cast<uint64_t>(st.st_size);
    stamp->mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

void PutLe(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint64_t GetLe(const std::string& in, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
    return v;
}

// The cache's peaks when it is intact and was made from exactly this MP3 (its size and
// modification time: a record written after its cache, or replaced, is measured again).
bool ReadCache(const std::string& cachePath, const Stamp& mp3, WaveformCache::Peaks* peaks) {
    Stamp cache;
    if (!StatFile(cachePath, &cache) || cache.size > kHeaderSize + WaveformCache::kMaxColumns)
        return false;
    std::ifstream in(cachePath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, 4) != 0 ||
        static_cast<uint8_t>(bytes[4]) != kVersion)
        return false;
    const Stamp made{GetLe(bytes, 8, 8), static_cast<int64_t>(GetLe(bytes, 16, 8))};
    const uint64_t columns = GetLe(bytes, 24, 4);
    if (!(made == mp3) || columns == 0 || columns > WaveformCache::kMaxColumns ||
        bytes.size() != kHeaderSize + columns)
        return false;
    peaks->assign(bytes.begin() + kHeaderSize, bytes.end());
    return true;
}

// Written beside the cache and renamed over it: a reader never sees half a file.
void WriteCache(const std::string& cachePath, const Stamp& mp3, const WaveformCache::Peaks& peaks) {
    std::string bytes(kMagic, 4);
    bytes.push_back(static_cast<char>(kVersion));
    bytes.append(3, '\0');
    PutLe(bytes, mp3.size, 8);
    PutLe(bytes, static_cast<uint64_t>(mp3.mtimeNs), 8);
    PutLe(bytes, peaks.size(), 4);
    bytes.append(peaks.begin(), peaks.end());
    const fs::path target(cachePath);
    const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".tmp");
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.good())
            ec = std::make_error_code(std::errc::io_error);
    }
    if (!ec)
        fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        core::Log::Warning("cannot write the waveform cache " + cachePath + ": " + ec.message());
    }
}

// The queue of Request: one job at a time, on the worker pool.
struct Job {
    std::string path;
    std::string cache;
    core::TaskSource<WaveformCache::Peaks> done;
    // Written by the worker, read on the main thread once its task completed.
    WaveformCache::Peaks peaks;
    std::exception_ptr error;
};

struct Queue {
    std::deque<std::shared_ptr<Job>> jobs;
    bool running = false;
    uint64_t generation = 0;
};

Queue& TheQueue() {
    static Queue* queue = [] {
        auto* q = new Queue();
        core::TestResets::Add([q] {
            q->jobs.clear();
            q->running = false;
            ++q->generation;
        });
        return q;
    }();
    return *queue;
}

void Pump() {
    Queue& q = TheQueue();
    if (q.running || q.jobs.empty())
        return;
    q.running = true;
    std::shared_ptr<Job> job = q.jobs.front();
    const uint64_t generation = q.generation;
    // The result travels in the job, not in the worker's task: a continuation that held its
    // own task would keep both alive for good if it were dropped unrun (a reset between tests).
    auto work = core::RunOnWorker([job] {
        try {
            job->peaks = WaveformCache::LoadOrBuild(job->path, job->cache);
        } catch (...) {
            job->error = std::current_exception();
        }
    });
    work.OnCompleted([job, generation] {
        Queue& q = TheQueue();
        if (generation != q.generation)
            return;
        q.jobs.pop_front();
        q.running = false;
        if (job->error)
            job->done.SetException(job->error);
        else
            job->done.SetResult(std::move(job->peaks));
        Pump();
    });
}

}  // namespace

std::string WaveformCache::CacheFileFor(const std::string& mp3Path) {
    fs::path p(mp3Path);
    if (p.extension() == ".mp3")
        p.replace_extension(kExtension);
    else
        p += kExtension;
    return p.string();
}

WaveformCache::Peaks WaveformCache::ComputePeaks(const codec::PcmBuffer& pcm, int columns) {
    Peaks peaks(static_cast<size_t>(std::max(1, columns)), 0);
    const size_t frames = pcm.Frames();
    const auto channels = static_cast<size_t>(std::max(1, pcm.channels));
    if (frames == 0)
        return peaks;
    for (size_t c = 0; c < peaks.size(); ++c) {
        const size_t from = frames * c / peaks.size();
        const size_t to = std::max(from + 1, frames * (c + 1) / peaks.size());
        int peak = 0;
        for (size_t i = from * channels; i < std::min(to, frames) * channels; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(pcm.samples[i])));
        peaks[c] = static_cast<uint8_t>(std::min(255, (peak * 255 + 16383) / 32767));
    }
    return peaks;
}

WaveformCache::Peaks WaveformCache::LoadOrBuild(const std::string& mp3Path,
                                                const std::string& cachePath) {
    Stamp before;
    if (!StatFile(mp3Path, &before))
        throw std::runtime_error("file not found: " + mp3Path);
    Peaks peaks;
    if (!cachePath.empty() && ReadCache(cachePath, before, &peaks))
        return peaks;
    g_builds.fetch_add(1, std::memory_order_relaxed);
    peaks = ComputePeaks(codec::DecodeMp3File(mp3Path));
    if (cachePath.empty())
        return peaks;
    WriteCache(cachePath, before, peaks);
    // Deleted or replaced while it decoded: the cache belongs to no record any more.
    Stamp after;
    if (!StatFile(mp3Path, &after) || !(after == before)) {
        std::error_code ignored;
        fs::remove(cachePath, ignored);
    }
    return peaks;
}

int WaveformCache::Builds() {
    return g_builds.load(std::memory_order_relaxed);
}

core::Task<WaveformCache::Peaks> WaveformCache::Request(const std::string& mp3Path) {
    Queue& q = TheQueue();
    for (const auto& job : q.jobs)
        if (job->path == mp3Path)
            return job->done.GetTask();
    auto job = std::make_shared<Job>();
    job->path = mp3Path;
    // Only records get a cache file: it lives beside them in the records directory.
    try {
        if (fs::path(mp3Path).parent_path() == fs::path(RecordsListTools::RecordsDirectory()))
            job->cache = CacheFileFor(mp3Path);
    } catch (const std::exception& e) {
        core::Log::Warning(std::string("waveform without a cache: ") + e.what());
    }
    q.jobs.push_back(job);
    core::Task<Peaks> task = job->done.GetTask();
    Pump();
    return task;
}

}  // namespace recordings
