#include "engine/OfflineRender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "codec/OggVorbisDecoder.h"
#include "codec/StemFormat.h"
#include "codec/WavHeader.h"
#include "content/Addressables.h"
#include "content/Catalog.h"
#include "content/KitCatalogs.h"
#include "content/RemoteStorage.h"
#include "core/Async.h"
#include "core/BoundedJson.h"
#include "core/Dispatcher.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/QuoteText.h"
#include "core/WorkerPool.h"
#include "engine/AudioRuntime.h"
#include "engine/Performance.h"
#include "engine/SoundEngineController.h"
#include "mixer/System.h"
#include "os/DataDir.h"
#include "recordings/RecordsListTools.h"
#include "settings/GlobalSettings.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

constexpr int kSlots = 48;
constexpr int kFps = 60;

struct Failure : std::runtime_error {
    int code;
    Failure(int c, const std::string& what) : std::runtime_error(what), code(c) {}
};

struct Manifest {
    int bpm = 0;
    std::vector<std::string> keys;
    std::vector<SoundType> types;
};

Manifest ReadManifest(const fs::path& contentDir, const fs::path& kitsDir,
                      const std::string& label) {
    // A label names a folder of the content directory: nothing that could leave it.
    const bool safe = !label.empty() && label.size() <= 128 &&
                      std::all_of(label.begin(), label.end(), [](unsigned char c) {
                          return std::isalnum(c) || c == '_' || c == '-';
                      });
    if (!safe)
        throw Failure(2, "invalid preset label " + core::QuoteText(label));
    fs::path file = contentDir / "presets" / label / "manifest.json";
    // A kit the user imported keeps its manifest in its own folder.
    std::error_code ec;
    if (!fs::exists(file, ec) && fs::exists(kitsDir / label / "manifest.json", ec))
        file = kitsDir / label / "manifest.json";
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw Failure(2,
                      "unknown preset " + core::QuoteText(label) + " (no " + file.string() + ")");
    std::ostringstream text;
    text << in.rdbuf();
    nlohmann::json doc;
    try {
        doc = core::ParseBoundedJson(text.str(), file.string());
    } catch (const core::JsonTextError& e) {
        throw Failure(2, e.what());
    }
    Manifest m;
    try {
        if (!doc.is_object())
            throw Failure(2, file.string() + ": a manifest is a JSON object");
        m.bpm = static_cast<int>(core::IntegerIn(doc.at("bpm"), "bpm", 40, 240));
        const auto& samples = doc.at("samples");
        if (!samples.is_array() || samples.size() != kSlots)
            throw Failure(2, file.string() + ": \"samples\" must list 48 sounds");
        m.keys.resize(kSlots);
        m.types.resize(kSlots);
        std::vector<bool> seen(kSlots, false);
        for (size_t i = 0; i < samples.size(); ++i) {
            const auto& s = samples[i];
            const std::string where = file.string() + ": samples[" + std::to_string(i) + "]: ";
            if (!s.is_object())
                throw Failure(2, where + "a sample is a JSON object");
            const int id = static_cast<int>(core::IntegerIn(s.at("id"), "id", 0, kSlots - 1));
            if (seen[id])
                throw Failure(2, where + "repeated id " + std::to_string(id));
            seen[id] = true;
            m.keys[id] = core::StringOf(s.at("key"), "key", 256);
            const std::string type = core::StringOf(s.at("type"), "type", 16);
            if (type != "LOOP" && type != "ONESHOT")
                throw Failure(2, where + "type must be LOOP or ONESHOT");
            m.types[id] = type == "LOOP" ? SoundType::LOOP : SoundType::ONESHOT;
        }
    } catch (const core::JsonFieldError& e) {
        throw Failure(2, file.string() + ": " + e.what());
    } catch (const nlohmann::json::exception& e) {
        throw Failure(2, file.string() + ": " + e.what());
    }
    return m;
}

void CheckPadTypes(const Performance& p, const Manifest& m, const std::string& path) {
    for (const auto& e : p.events) {
        const auto where = path + ": events[" + std::to_string(e.index) + "]";
        if (e.action == PerformanceEvent::Action::Loop && m.types[e.id] != SoundType::LOOP)
            throw Failure(2,
                          where + ": sound " + std::to_string(e.id) + " is a one-shot, not a loop");
        if (e.action == PerformanceEvent::Action::Oneshot && m.types[e.id] != SoundType::ONESHOT)
            throw Failure(2,
                          where + ": sound " + std::to_string(e.id) + " is a loop, not a one-shot");
    }
}

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// A sample file far larger than any pad sample is refused before it is read: ten minutes
// of stereo Vorbis at its highest quality stay well below this.
constexpr uint64_t kMaxSampleBytes = uint64_t{64} << 20;
constexpr size_t kMaxPathBytes = 4096;
constexpr size_t kMaxFileNameBytes = 255;

// SIGINT, SIGTERM and SIGHUP end a render between two frames, through the normal
// clean-up; the number of the signal that asked for it, 0 while none did.
std::atomic<int> g_interrupt{0};

void OnInterrupt(int sig) {
    g_interrupt.store(sig);
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

// Catches the interrupting signals for the life of a render, then puts back what was there.
class InterruptScope {
  public:
    InterruptScope() {
        g_interrupt.store(0);
        struct sigaction sa {};
        sa.sa_handler = &OnInterrupt;
        sigemptyset(&sa.sa_mask);
        for (size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &sa, &_old[i]);
    }
    ~InterruptScope() {
        for (size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &_old[i], nullptr);
    }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    static void Check() {
        if (const int sig = g_interrupt.load())
            throw Failure(128 + sig, std::string("interrupted by ") + SignalName(sig) +
                                         "; nothing was written");
    }

  private:
    static constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, 3> _old{};
};

// Where an output goes: the file the path names, or the one a symbolic link there leads
// to. Anything that is there and is not a regular file is refused, so a render never
// replaces a FIFO, a device or a directory with a file of its own.
fs::path CheckOutput(const std::string& path, const char* flag) {
    const std::string what = std::string(flag) + ": " + path;
    if (path.empty())
        throw Failure(2, std::string(flag) + ": no file given");
    if (path.size() > kMaxPathBytes)
        throw Failure(2, std::string(flag) + ": the path is longer than " +
                             std::to_string(kMaxPathBytes) + " bytes");
    if (fs::path(path).filename().string().size() > kMaxFileNameBytes)
        throw Failure(2, what + ": the file name is longer than " +
                             std::to_string(kMaxFileNameBytes) + " bytes");
    fs::path target(path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            std::error_code ec;
            target = fs::canonical(path, ec);
            if (ec || ::stat(target.c_str(), &st) != 0)
                throw Failure(2, what + " is a symbolic link that leads to no file");
        }
        if (S_ISDIR(st.st_mode))
            throw Failure(2, what + " is a directory");
        if (!S_ISREG(st.st_mode))
            throw Failure(2, what + " is not a regular file (a FIFO, a device or a socket)" +
                                 "; it is never replaced");
    } else if (errno != ENOENT) {
        throw Failure(2, what + ": " + ErrnoText(errno));
    }
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        throw Failure(2, std::string(flag) + ": no such directory: " + dir.string());
    if (::access(dir.c_str(), W_OK) != 0)
        throw Failure(2, std::string(flag) + ": directory not writable: " + dir.string());
    return target;
}

// Two paths that reach one file: the same file when both exist (hard links too), else
// the same normalised absolute path.
bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        const bool same = fs::equivalent(a, b, ec);
        return !ec && same;
    }
    const fs::path na = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path nb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return na == nb;
}

// The performance is read whole: only a regular file, never a FIFO that would hang it.
void CheckPerformanceFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw Failure(2, "--performance: " + path + ": " + ErrnoText(errno));
    if (!S_ISREG(st.st_mode))
        throw Failure(2, "--performance: " + path + " is not a regular file");
}

class DeliveryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A new file beside `target` under a name of its own, opened exclusively; removed when
// it goes out of scope unless it was renamed over the target. A reader never sees half
// an output: the target changes only by that rename.
class PartFile {
  public:
    explicit PartFile(const fs::path& target) : _target(target) {
        static std::atomic<unsigned> counter{0};
        const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
        for (int attempt = 0; attempt < 100 && _fd < 0; ++attempt) {
            _path = dir / ("." + target.filename().string() + ".part-" +
                           std::to_string(::getpid()) + "-" + std::to_string(counter++));
            _fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (_fd < 0 && errno != EEXIST)
                Fail(errno);
        }
        if (_fd < 0)
            Fail(EEXIST);
    }
    ~PartFile() {
        if (_fd >= 0)
            ::close(_fd);
        if (!_committed)
            ::unlink(_path.c_str());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    void Write(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        while (size > 0) {
            const long n = RenderFileOps::Current().write(_fd, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                Fail(n < 0 ? errno : ENOSPC);  // a write that makes no progress: the disk is full
            p += n;
            size -= static_cast<size_t>(n);
        }
    }

    // Makes the bytes durable and puts them at the target.
    void Commit() {
        if (::fsync(_fd) != 0)
            Fail(errno);
        const int fd = _fd;
        _fd = -1;
        if (::close(fd) != 0)
            Fail(errno);
        if (RenderFileOps::Current().rename(_path.c_str(), _target.c_str()) != 0)
            Fail(errno);
        _committed = true;
    }

  private:
    [[noreturn]] void Fail(int err) const {
        throw DeliveryError("cannot write " + _target.string() + ": " + ErrnoText(err));
    }

    fs::path _target;
    fs::path _path;
    int _fd = -1;
    bool _committed = false;
};

// Moves the finished recording to its destination: a rename where both are on one file
// system, else a copy written beside the destination and renamed over it, so a partial
// file is never left there. Throws DeliveryError with the real cause (a full disk is "No
// space left on device"); the recording is then still at `from`.
void Deliver(const fs::path& from, const fs::path& to) {
    if (RenderFileOps::Current().rename(from.c_str(), to.c_str()) == 0)
        return;
    if (errno != EXDEV)
        throw DeliveryError("cannot write " + to.string() + ": " + ErrnoText(errno));
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw DeliveryError("cannot read the recording " + from.string() + ": " + ErrnoText(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    PartFile part(to);
    std::vector<uint8_t> buffer(size_t{1} << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw DeliveryError("cannot read the recording " + from.string() + ": " +
                                ErrnoText(errno));
        if (n == 0)
            break;
        part.Write(buffer.data(), static_cast<size_t>(n));
    }
    part.Commit();
    std::error_code ec;
    fs::remove(from, ec);
}

// A recording that could not be delivered is moved out of the temp record's way (the next
// recording would overwrite it) to a name of its own beside it; gives where it now is.
fs::path KeepUndelivered(const fs::path& temp) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const fs::path dir = temp.parent_path();
    for (int n = 0; n < 100; ++n) {
        const fs::path kept = dir / ("undelivered-render-" + std::string(stamp) +
                                     (n == 0 ? std::string() : "-" + std::to_string(n)) + ".mp3");
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0)
            return kept;
        if (errno != EEXIST)
            break;
    }
    return temp;
}

// Writes the captured master output as a 16-bit WAV beside `to` and renames it there.
void DeliverWav(const std::vector<float>& samples, int rate, const fs::path& to) {
    const uint64_t dataBytes = samples.size() * sizeof(int16_t);
    if (dataBytes > codec::kWavMaxDataBytes)
        throw DeliveryError("cannot write " + to.string() + ": too long for the WAV format");
    PartFile part(to);
    const auto header = codec::MakeWavHeader(rate, 2, dataBytes);
    part.Write(header.data(), header.size());
    std::vector<uint8_t> chunk;
    constexpr size_t kChunkSamples = size_t{1} << 18;
    for (size_t at = 0; at < samples.size(); at += kChunkSamples) {
        const size_t n = std::min(kChunkSamples, samples.size() - at);
        chunk.resize(n * 2);
        for (size_t i = 0; i < n; ++i) {
            const auto v = static_cast<uint16_t>(SoundEngineController::ToPcm16(samples[at + i]));
            chunk[2 * i] = static_cast<uint8_t>(v & 0xff);
            chunk[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
        part.Write(chunk.data(), chunk.size());
    }
    part.Commit();
}

// Removes the temp record file of a render that did not deliver it, however it ended.
struct TempRecordGuard {
    fs::path path;
    bool keep = false;
    ~TempRecordGuard() {
        if (!keep && !path.empty())
            ::unlink(path.c_str());
    }
};

// Samples that cannot be used, each named by its key and sound id with the reason.
class SampleProblems {
  public:
    void Add(const Manifest& m, int id, const std::string& why) {
        _text += "  sample " + m.keys[id] + " (sound " + std::to_string(id) + "): " + why + "\n";
        ++_count;
    }
    bool Empty() const { return _count == 0; }
    std::string Text() const {
        return std::to_string(_count) + (_count == 1 ? " sample" : " samples") +
               " cannot be used:\n" + _text;
    }

  private:
    std::string _text;
    int _count = 0;
};

// A sample far larger than any sample is refused by the catalogue's size, before a byte of
// it is read. False for such a sample, which is then named among the problems.
bool HasSampleSize(const content::Catalog& catalog, const Manifest& m, int id,
                   SampleProblems& problems) {
    const content::CatalogEntry* e = catalog.Find(m.keys[id]);
    if (e == nullptr || e->size <= kMaxSampleBytes)
        return true;
    problems.Add(m, id,
                 std::to_string(e->size) + " bytes, more than any sample (at most " +
                     std::to_string(kMaxSampleBytes >> 20) + " MiB)");
    return false;
}

// Why the mixer could not open a sample: the decoder's own words.
std::string DecodeFailure(const std::vector<uint8_t>& bytes) {
    try {
        codec::DecodeOggVorbis(bytes.data(), bytes.size());
    } catch (const std::exception& e) {
        return std::string("cannot be decoded: ") + e.what();
    }
    return "cannot be opened by the mixer";
}

struct WavCapture {
    bool on = false;
    std::vector<float> samples;
    static void Observe(void* user, const float* data, int frames, int channels) {
        auto* self = static_cast<WavCapture*>(user);
        if (self->on)
            self->samples.insert(self->samples.end(), data,
                                 data + static_cast<size_t>(frames) * channels);
    }
};

// content/ next to the binary (build tree), else where an installation puts it.
fs::path DefaultContentDir() {
    const fs::path exeDir = os::ExecutableDir();
    std::error_code ec;
    if (fs::is_directory(exeDir / "content", ec))
        return exeDir / "content";
    return exeDir / ".." / "share" / "loopgrid" / "content";
}

class Session {
  public:
    explicit Session(const RenderOptions& o) : _o(o) {}

    RenderReport Run(std::ostream& out) {
        const auto wallStart = std::chrono::steady_clock::now();
        InterruptScope interrupts;
        if (!_o.dataDir.empty())
            os::SetDataDirOverride(_o.dataDir);
        fs::path dataDir;
        try {
            dataDir = os::DataDir();
        } catch (const std::exception& e) {
            throw Failure(2, e.what());
        }
        if (::access(dataDir.c_str(), W_OK | X_OK) != 0)
            throw Failure(2, "the data directory " + dataDir.string() +
                                 " is not writable: " + ErrnoText(errno));
        const fs::path contentDir =
            _o.contentDir.empty() ? DefaultContentDir() : fs::path(_o.contentDir);

        // Everything that can be checked is checked before any audio is rendered.
        if (_o.tempoPercent != 0 && (_o.tempoPercent < TimingOptions::kMinTempoPercent ||
                                     _o.tempoPercent > TimingOptions::kMaxTempoPercent))
            throw Failure(
                2, "--tempo must be within " + std::to_string(TimingOptions::kMinTempoPercent) +
                       ".." + std::to_string(TimingOptions::kMaxTempoPercent) +
                       " (percent of the kit's tempo), got " + std::to_string(_o.tempoPercent));
        CheckPerformanceFile(_o.performancePath);
        Performance performance;
        try {
            performance = Performance::Load(_o.performancePath);
        } catch (const PerformanceError& e) {
            throw Failure(2, e.what());
        }
        TimingOptions timing = MetronomeOptions(performance.timing);
        try {
            if (!_o.quantize.empty())
                timing.quantum = ParseQuantumName(_o.quantize, "--quantize");
            else if (performance.quantum)
                timing.quantum = *performance.quantum;
        } catch (const PerformanceError& e) {
            throw Failure(2, e.what());
        }
        const fs::path kitsDir = content::KitCatalogs::DefaultDir();
        const Manifest manifest = ReadManifest(contentDir, kitsDir, _o.presetLabel);
        CheckPadTypes(performance, manifest, _o.performancePath);
        const fs::path outPath = CheckOutput(_o.outPath, "--out");
        fs::path wavPath;
        if (!_o.wavPath.empty())
            wavPath = CheckOutput(_o.wavPath, "--wav");
        if (SameFile(outPath, _o.performancePath))
            throw Failure(2, "--out and --performance name the same file: " + _o.outPath);
        if (!wavPath.empty() && SameFile(wavPath, _o.performancePath))
            throw Failure(2, "--wav and --performance name the same file: " + _o.wavPath);
        if (!wavPath.empty() && SameFile(outPath, wavPath))
            throw Failure(2, "--out and --wav name the same file: " + _o.outPath);
        const codec::StemFormat stemFormat = StemFormatOption();
        const std::vector<fs::path> stemPaths = CheckStemOutputs(outPath, stemFormat);
        for (const fs::path& p : stemPaths)
            if (SameFile(p, outPath) || SameFile(p, _o.performancePath) ||
                (!wavPath.empty() && SameFile(p, wavPath)))
                throw Failure(2, "--stems: " + p.string() +
                                     " is also the recording, the WAV or the performance");
        std::string remoteBase;
        fs::path tempRecord;
        try {
            remoteBase = settings::GlobalSettings::Instance().RemoteContentUrl;
            tempRecord = recordings::RecordsListTools::GetTempRecordAbsFilename();
        } catch (const std::exception& e) {
            throw Failure(2, std::string("settings: ") + e.what());
        }
        // Declared before the mixer and the engine, so it runs after they have let go of
        // the file.
        TempRecordGuard tempGuard;
        struct TempStemsGuard {
            ~TempStemsGuard() { recordings::RecordsListTools::RemoveTempStems(); }
        } tempStemsGuard;

        core::FrameClock::Instance().SetVirtual(1.0 / kFps);
        core::Dispatcher::Instance().SetMainThread();

        mixer::SystemSettings settings;
        settings.sampleRate = _o.sampleRate;
        mixer::System system(settings);
        WavCapture capture;
        if (!_o.wavPath.empty())
            system.SetOutputObserver(&WavCapture::Observe, &capture);
        if (system.Start(mixer::DriverKind::Manual) != mixer::Result::Ok)
            throw Failure(1, "cannot start the mixer");
        AudioRuntime::SetSystem(&system);
        struct Reset {
            ~Reset() { AudioRuntime::SetSystem(nullptr); }
        } reset;
        _system = &system;
        _block.resize(static_cast<size_t>(FramesPerTick()) * 2);

        // The preset's samples, through the content catalogue and the remote storage the
        // app uses (GlobalSettings.RemoteContentUrl), into the same cache.
        // On every way out, the loads still in flight (the loader going first cancels
        // them) finish on the workers and their last steps run here, so none is left
        // suspended.
        struct SettleWork {
            ~SettleWork() {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                do {
                    core::Dispatcher::Instance().Drain();
                } while (!core::WorkerPool::Instance().WaitIdle(std::chrono::milliseconds(10)) &&
                         std::chrono::steady_clock::now() < until);
                core::Dispatcher::Instance().Drain();
            }
        } settle;
        content::AddressableConfig config;
        config.contentDir = contentDir.string();
        config.cacheDir = (dataDir / "content-cache").string();
        config.remoteBase = remoteBase;
        config.kitsDir = kitsDir.string();
        auto loader = std::make_shared<content::Addressables>(config);
        try {
            content::RemoteStorage remote(config);
            remote.Connect(*loader);
        } catch (const std::exception& e) {
            throw Failure(2, std::string("content: ") + e.what());
        }
        auto init = loader->Initialize();
        WaitFor([&] { return init.IsDone(); }, "the content catalogue");
        if (init.IsFailed())
            throw Failure(2, "content: " + core::DescribeException(init.Error()));
        out << "loading " << _o.presetLabel << " (" << manifest.bpm << " BPM)" << std::endl;
        SampleProblems problems;
        std::vector<std::optional<core::Task<content::BytesPtr>>> loads(kSlots);
        for (int id = 0; id < kSlots; ++id)
            if (HasSampleSize(loader->GetCatalog(), manifest, id, problems))
                loads[id].emplace(loader->LoadBytes(manifest.keys[id]));
        WaitFor(
            [&] {
                for (auto& t : loads)
                    if (t && !t->IsDone())
                        return false;
                return true;
            },
            "the preset's samples");
        // The bytes of each sample that arrived; empty for one that did not.
        std::vector<content::BytesPtr> bytes(kSlots);
        for (int id = 0; id < kSlots; ++id) {
            if (!loads[id])
                continue;
            if (loads[id]->IsFailed())
                problems.Add(manifest, id, core::DescribeException(loads[id]->Error()));
            else
                bytes[id] = loads[id]->Result();
        }
        loads.clear();

        SoundEngineController engine(8, 6, manifest.bpm);
        engine.SetTimingOptions(timing);
        engine.SetRecordStems(!stemPaths.empty(), stemFormat);
        const std::vector<uint8_t> none;
        for (int id = 0; id < kSlots; ++id)
            engine.LoadNextSound(bytes[id] ? *bytes[id] : none, id, manifest.types[id]);
        _engine = &engine;
        // Decoding runs on workers in real time: wait for it by the wall clock, and give it
        // the processor rather than spinning virtual frames.
        const auto openStart = std::chrono::steady_clock::now();
        while (!engine.IsReadyToPlay()) {
            Frame(nullptr);
            if (std::chrono::steady_clock::now() - openStart > std::chrono::seconds(120))
                throw Failure(1, "the samples did not open within 120 s");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A sample the mixer could not open plays as silence: name each, with the reason.
        for (int id = 0; id < kSlots; ++id) {
            if (!bytes[id])
                continue;
            mixer::OpenState state = mixer::OpenState::Error;
            if (engine.SoundOf(id).GetOpenState(&state) == mixer::Result::Ok &&
                state == mixer::OpenState::Ready)
                continue;
            problems.Add(manifest, id, DecodeFailure(*bytes[id]));
        }
        bytes.clear();
        if (!problems.Empty()) {
            if (!_o.allowMissingSamples)
                throw Failure(
                    2, problems.Text() + "(--allow-missing-samples renders them as silence)");
            out << problems.Text() << "rendering them as silence (--allow-missing-samples)"
                << std::endl;
        }

        // The start tempo: the loops are stretched before the performance begins.
        const int startTempo = _o.tempoPercent != 0 ? _o.tempoPercent : performance.tempoPercent;
        if (startTempo != 0 && startTempo != 100) {
            out << "stretching the loops to " << startTempo << " % of " << manifest.bpm << " BPM"
                << std::endl;
            TimingOptions withTempo = engine.GetTimingOptions();
            withTempo.tempoPercent = startTempo;
            engine.SetTimingOptions(withTempo);
            WaitForTempo(engine);
            while (engine.IsChangingTempo())
                Frame(nullptr);  // no loop plays yet: the new loops take over at the next tick
        }

        // Record the performance. From here on the temp record file is this render's: it is
        // delivered, kept when it cannot be, or removed.
        tempGuard.path = tempRecord;
        // A take on bar lines is started after the first frame's events: a loop pressed at
        // 0 s starts the bars it locks to (docs/engine.md).
        const bool onBarLines = timing.barLockedRecording && !timing.countIn;
        if (!onBarLines)
            engine.StartRecord();
        system.Update();  // the tap records from the performance's first frame on
        capture.on = true;
        PerformancePlayer player(performance, engine);
        const int frames = static_cast<int>(std::ceil(performance.seconds * kFps));
        int nextReport = kFps * 4;
        for (int f = 0; f < frames; ++f) {
            const double t = static_cast<double>(f) / kFps;
            Frame([&] {
                player.Advance(t);
                if (f == 0 && onBarLines)
                    engine.StartRecord();
            });
            // A tempo event's loops are stretched in real time while the performance waits,
            // so the new tempo is heard from the first bar line after the event, as if
            // stretching took no time: a render does not depend on the machine's speed.
            WaitForTempo(engine);
            if (const std::string why = SoundEngineController::RecorderFailure(); !why.empty())
                throw Failure(1, "recording failed: " + why);
            if (f + 1 >= nextReport) {
                out << "  " << (f + 1) / kFps << " / " << static_cast<int>(performance.seconds)
                    << " s" << std::endl;
                nextReport += kFps * 4;
            }
        }
        const double audioSeconds = static_cast<double>(frames) / kFps;
        capture.on = false;
        auto stop = engine.StopRecord();
        int stopFrames = 0;
        const auto stopStart = std::chrono::steady_clock::now();
        while (!stop.IsDone()) {
            Frame(nullptr);
            // After the recorder's own 1.5 s, only the worker's encoding is left: give it
            // real time instead of spinning virtual frames.
            if (++stopFrames > kFps * 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (std::chrono::steady_clock::now() - stopStart > std::chrono::seconds(300))
                throw Failure(1, "the recorder did not finish within 300 s");
        }
        engine.Release();
        system.Update();
        if (stop.IsFailed())
            throw Failure(1, "recording failed: " + core::DescribeException(stop.Error()));
        InterruptScope::Check();

        // An output may have been replaced while the render ran: check again.
        try {
            CheckOutput(outPath.string(), "--out");
            Deliver(tempRecord, outPath);
        } catch (const std::exception& e) {
            tempGuard.keep = true;
            const fs::path kept = KeepUndelivered(tempRecord);
            throw Failure(1,
                          std::string(e.what()) + "; the recording was kept at " + kept.string());
        }
        tempGuard.keep = true;  // delivered: nothing left to remove
        if (!stemPaths.empty()) {
            try {
                DeliverStems(stemPaths, stemFormat);
            } catch (const std::exception& e) {
                throw Failure(1, "wrote " + _o.outPath + ", but " + e.what());
            }
        }
        if (!wavPath.empty()) {
            try {
                CheckOutput(wavPath.string(), "--wav");
                DeliverWav(capture.samples, _o.sampleRate, wavPath);
            } catch (const std::exception& e) {
                throw Failure(1, "wrote " + _o.outPath + ", but " + e.what());
            }
        }
        RenderReport report;
        report.audioSeconds = audioSeconds;
        report.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        return report;
    }

  private:
    codec::StemFormat StemFormatOption() const {
        if (_o.stemsFormat.empty())
            return codec::StemFormat::WavFloat;
        if (auto f = codec::ParseStemFormat(_o.stemsFormat))
            return *f;
        throw Failure(2, "--format: unknown format " + core::QuoteText(_o.stemsFormat) +
                             " (one of wav, flac)");
    }

    // Where --stems puts the master and each channel's stem, checked like --out.
    std::vector<fs::path> CheckStemOutputs(const fs::path& outPath,
                                           codec::StemFormat format) const {
        if (_o.stemsDir.empty()) {
            if (!_o.stemsFormat.empty())
                throw Failure(2, "--format names the format of --stems, which is not given");
            return {};
        }
        std::error_code ec;
        if (!fs::is_directory(_o.stemsDir, ec))
            throw Failure(2, "--stems: no such directory: " + _o.stemsDir);
        const std::string name = outPath.stem().string();
        std::vector<fs::path> paths;
        for (int t = 0; t <= 8; ++t) {
            const std::string file = name + (t == 0 ? ".master" : ".ch" + std::to_string(t)) +
                                     codec::StemExtension(format);
            paths.push_back(CheckOutput((fs::path(_o.stemsDir) / file).string(), "--stems"));
        }
        return paths;
    }

    // The take's finished lossless files to their places, master first.
    static void DeliverStems(const std::vector<fs::path>& to, codec::StemFormat format) {
        if (const std::string why = SoundEngineController::StemsFailure(); !why.empty())
            throw DeliveryError("the lossless files could not be written: " + why);
        const std::vector<std::string> from = recordings::RecordsListTools::GetTempStemAbsFilenames(
            static_cast<int>(to.size()) - 1, codec::StemExtension(format));
        for (size_t i = 0; i < to.size(); ++i) {
            std::error_code ec;
            if (!fs::is_regular_file(from[i], ec))
                throw DeliveryError("the lossless files were not finished (" + from[i] +
                                    " is missing)");
            CheckOutput(to[i].string(), "--stems");
            Deliver(from[i], to[i]);
        }
    }

    static void WaitForTempo(const SoundEngineController& engine) {
        const auto start = std::chrono::steady_clock::now();
        while (engine.IsStretching()) {
            InterruptScope::Check();
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(300))
                throw Failure(1, "the loops were not stretched within 300 s");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!engine.TempoError().empty())
            throw Failure(1, engine.TempoError());
    }

    // The performance file's timing options with the metronome's flags over them.
    TimingOptions MetronomeOptions(TimingOptions t) const {
        t.metronome = t.metronome || _o.metronome;
        t.metronomeRecorded = t.metronomeRecorded || _o.metronomeRecorded;
        t.countIn = t.countIn || _o.countIn;
        t.barLockedRecording = t.barLockedRecording || _o.barLocked;
        if (_o.metronomeVolume) {
            if (!(*_o.metronomeVolume >= 0.0f && *_o.metronomeVolume <= 1.0f))
                throw Failure(2, "--metronome-volume must be a number within 0..1, got " +
                                     fmt::format("{}", *_o.metronomeVolume));
            t.metronomeVolume = *_o.metronomeVolume;
        }
        return t;
    }

    int FramesPerTick() {
        // Whole audio frames per video frame; the remainder is carried so no time is lost.
        return _o.sampleRate / kFps;
    }

    // One frame: clock, the frame's audio, posted work, input, Tick, then Update, which hands
    // the frame's commands to the mixer together: they are heard from the next frame's audio.
    template <class Input>
    void Frame(Input input) {
        InterruptScope::Check();
        core::FrameClock::Instance().BeginFrame();
        int n = _o.sampleRate / kFps;
        _carry += _o.sampleRate % kFps;
        if (_carry >= kFps) {
            ++n;
            _carry -= kFps;
        }
        if (static_cast<size_t>(n) * 2 > _block.size())
            _block.resize(static_cast<size_t>(n) * 2);
        // Faster than real time: let the MP3 encoder catch up rather than drop audio.
        while (!SoundEngineController::RecorderHasRoomFor(static_cast<size_t>(n))) {
            InterruptScope::Check();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        _system->RenderFrames(n, _block.data());
        core::Dispatcher::Instance().Drain();
        if constexpr (!std::is_same_v<Input, std::nullptr_t>)
            input();
        if (_engine)
            _engine->Tick();
        _system->Update();
    }

    template <class Pred>
    void WaitFor(Pred done, const char* what) {
        const auto start = std::chrono::steady_clock::now();
        while (!done()) {
            InterruptScope::Check();
            core::Dispatcher::Instance().Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (std::chrono::steady_clock::now() - start > std::chrono::minutes(5))
                throw Failure(1, std::string("timed out waiting for ") + what);
        }
    }

    const RenderOptions& _o;
    mixer::System* _system = nullptr;
    SoundEngineController* _engine = nullptr;
    std::vector<float> _block;
    int _carry = 0;
};

}  // namespace

RenderFileOps RenderFileOps::System() {
    return RenderFileOps{
        [](const char* from, const char* to) { return ::rename(from, to); },
        [](int fd, const void* data, unsigned long size) -> long {
            return ::write(fd, data, size);
        },
    };
}

RenderFileOps& RenderFileOps::Current() {
    static RenderFileOps ops = System();
    return ops;
}

int OfflineRender::Run(const RenderOptions& options, std::ostream& out, std::ostream& err,
                       RenderReport* report) {
    try {
        Session session(options);
        RenderReport r = session.Run(out);
        out << "wrote " << options.outPath << ": " << r.audioSeconds << " s of audio in "
            << r.wallSeconds << " s (" << r.RealTimeFactor() << "x real time)" << std::endl;
        if (report)
            *report = r;
        return 0;
    } catch (const Failure& f) {
        err << "loopgrid render: " << f.what() << std::endl;
        return f.code;
    } catch (const std::exception& e) {
        err << "loopgrid render: " << e.what() << std::endl;
        return 1;
    }
}

}  // namespace engine
