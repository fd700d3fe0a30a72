#include "engine/OfflineRender.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <thread>
#include <vector>

#include "codec/WavFile.h"
#include "content/Addressables.h"
#include "content/RemoteStorage.h"
#include "core/Async.h"
#include "core/Dispatcher.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "engine/AudioRuntime.h"
#include "engine/Performance.h"
#include "engine/SoundEngineController.h"
#include "mixer/System.h"
#include "os/DataDir.h"
#include "recordings/RecordsListTools.h"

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

Manifest ReadManifest(const fs::path& contentDir, const std::string& label) {
    // A label names a folder of the content directory: nothing that could leave it.
    const bool safe = !label.empty() && label.size() <= 128 &&
                      std::all_of(label.begin(), label.end(), [](unsigned char c) {
                          return std::isalnum(c) || c == '_' || c == '-';
                      });
    if (!safe)
        throw Failure(2, "invalid preset label \"" + label + "\"");
    const fs::path file = contentDir / "presets" / label / "manifest.json";
    std::ifstream in(file);
    if (!in)
        throw Failure(2, "unknown preset \"" + label + "\" (no " + file.string() + ")");
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        throw Failure(2, file.string() + ": not valid JSON: " + e.what());
    }
    Manifest m;
    try {
        m.bpm = doc.at("bpm").get<int>();
        const auto& samples = doc.at("samples");
        if (!samples.is_array() || samples.size() != kSlots)
            throw Failure(2, file.string() + ": \"samples\" must list 48 sounds");
        m.keys.resize(kSlots);
        m.types.resize(kSlots);
        std::vector<bool> seen(kSlots, false);
        for (size_t i = 0; i < samples.size(); ++i) {
            const auto& s = samples[i];
            const int id = s.at("id").get<int>();
            if (id < 0 || id >= kSlots || seen[id])
                throw Failure(
                    2, file.string() + ": samples[" + std::to_string(i) + "]: bad or repeated id");
            seen[id] = true;
            m.keys[id] = s.at("key").get<std::string>();
            const std::string type = s.at("type").get<std::string>();
            if (type != "LOOP" && type != "ONESHOT")
                throw Failure(2, file.string() + ": samples[" + std::to_string(i) +
                                     "]: type must be LOOP or ONESHOT");
            m.types[id] = type == "LOOP" ? SoundType::LOOP : SoundType::ONESHOT;
        }
    } catch (const nlohmann::json::exception& e) {
        throw Failure(2, file.string() + ": " + e.what());
    }
    if (m.bpm <= 0)
        throw Failure(2, file.string() + ": \"bpm\" must be positive");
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

void CheckWritable(const std::string& path, const char* what) {
    fs::path p(path);
    fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        throw Failure(2, std::string(what) + ": no such directory: " + dir.string());
    if (access(dir.c_str(), W_OK) != 0)
        throw Failure(2, std::string(what) + ": directory not writable: " + dir.string());
}

// Moves the finished recording to its destination without ever leaving a partial file
// there: copy next to it under a temporary name, then rename.
void Deliver(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec)
        return;
    fs::path tmp = to;
    tmp += ".part";
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove(tmp);
        throw Failure(1, "cannot write " + to.string() + ": " + ec.message());
    }
    fs::rename(tmp, to, ec);
    if (ec) {
        fs::remove(tmp);
        throw Failure(1, "cannot write " + to.string() + ": " + ec.message());
    }
    fs::remove(from, ec);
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
        if (!_o.dataDir.empty())
            os::SetDataDirOverride(_o.dataDir);
        const fs::path contentDir =
            _o.contentDir.empty() ? DefaultContentDir() : fs::path(_o.contentDir);

        // Everything that can be checked is checked before any audio is rendered.
        Performance performance;
        try {
            performance = Performance::Load(_o.performancePath);
        } catch (const PerformanceError& e) {
            throw Failure(2, e.what());
        }
        const Manifest manifest = ReadManifest(contentDir, _o.presetLabel);
        CheckPadTypes(performance, manifest, _o.performancePath);
        CheckWritable(_o.outPath, "--out");
        if (!_o.wavPath.empty())
            CheckWritable(_o.wavPath, "--wav");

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

        // The preset's samples, through the content catalogue (remote presets download).
        content::AddressableConfig config;
        config.contentDir = contentDir.string();
        config.cacheDir = (fs::path(os::DataDir()) / "content-cache").string();
        auto loader = std::make_shared<content::Addressables>(config);
        content::RemoteStorage remote(config);
        remote.Connect(*loader);
        auto init = loader->Initialize();
        WaitFor([&] { return init.IsDone(); }, "the content catalogue");
        if (init.IsFailed())
            throw Failure(2, "content: " + core::DescribeException(init.Error()));
        out << "loading " << _o.presetLabel << " (" << manifest.bpm << " BPM)" << std::endl;
        std::vector<core::Task<content::BytesPtr>> loads;
        for (int id = 0; id < kSlots; ++id)
            loads.push_back(loader->LoadBytes(manifest.keys[id]));
        WaitFor(
            [&] {
                for (auto& t : loads)
                    if (!t.IsDone())
                        return false;
                return true;
            },
            "the preset's samples");
        for (int id = 0; id < kSlots; ++id)
            if (loads[id].IsFailed())
                throw Failure(1, "sample " + manifest.keys[id] + ": " +
                                     core::DescribeException(loads[id].Error()));

        SoundEngineController engine(8, 6, manifest.bpm);
        for (int id = 0; id < kSlots; ++id)
            engine.LoadNextSound(*loads[id].Result(), id, manifest.types[id]);
        loads.clear();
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

        // Record the performance.
        engine.StartRecord();
        system.Update();  // the tap records from the performance's first frame on
        capture.on = true;
        PerformancePlayer player(performance, engine);
        const int frames = static_cast<int>(std::ceil(performance.seconds * kFps));
        int nextReport = kFps * 4;
        for (int f = 0; f < frames; ++f) {
            const double t = static_cast<double>(f) / kFps;
            Frame([&] { player.Advance(t); });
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

        Deliver(recordings::RecordsListTools::GetTempRecordAbsFilename(), _o.outPath);
        if (!_o.wavPath.empty()) {
            codec::PcmBuffer pcm;
            pcm.sampleRate = _o.sampleRate;
            pcm.channels = 2;
            pcm.samples.reserve(capture.samples.size());
            for (float s : capture.samples)
                pcm.samples.push_back(SoundEngineController::ToPcm16(s));
            try {
                codec::WriteWavFile(_o.wavPath, pcm);
            } catch (const std::exception& e) {
                throw Failure(1, std::string("cannot write the WAV: ") + e.what());
            }
        }
        RenderReport report;
        report.audioSeconds = audioSeconds;
        report.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        return report;
    }

  private:
    int FramesPerTick() {
        // Whole audio frames per video frame; the remainder is carried so no time is lost.
        return _o.sampleRate / kFps;
    }

    // One frame: clock, the frame's audio, posted work, input, Tick, then Update, which hands
    // the frame's commands to the mixer together: they are heard from the next frame's audio.
    template <class Input>
    void Frame(Input input) {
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
        while (!SoundEngineController::RecorderHasRoomFor(static_cast<size_t>(n)))
            std::this_thread::sleep_for(std::chrono::microseconds(500));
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
