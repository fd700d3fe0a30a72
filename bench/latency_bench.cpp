// latency_bench: press-to-sound latency of the real-time app. It runs the whole app
// (App::Run, headless, the preset loading scene, then the launchpad) and, from a thread of
// its own, pushes key and pointer events into SDL's queue at random moments: a one-shot
// pad's key, a click on that pad, and a loop pad's key while every loop is stopped (the
// loop then starts at once, in the start window of the bar). An output observer on the
// mixer thread finds the first sample above -40 dBFS after each event and places it in
// time with the driver's output timestamp (System::BlockOutputTime: the null driver paces
// a virtual device, the SDL device is estimated one buffer after its callback). Every
// press waits for 100 ms of silence first, so the first loud sample is the pad's.
//
//   latency_bench --content DIR [--buffer N] [--load] [--device] [--trials N]
//                 [--baseline] [--soak SECONDS] [--seed S]
//
// --load spins one thread per core the process may run on; --baseline runs the frame
// loop of old (input taken at the start of each frame, committed with that frame);
// --device uses the SDL audio device instead of the null driver (no --headless);
// --soak plays 7 loops for that long and reports the underruns only. One markdown table
// row per kind of press: kind, buffer, load, presses, median, p99, max (ms), underruns.

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "app/App.h"
#include "app/AppOptions.h"
#include "engine/AudioRuntime.h"
#include "mixer/System.h"
#include "scene/SceneManager.h"
#include "scene/SceneObject.h"
#include "ui/Viewport.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kLoud = 0.01f;  // -40 dBFS: far above the engine's silent volume
constexpr const char* kReady = "MainScene/Launchpad/Transport/RecordSlot/Status/Ready";
constexpr const char* kOneshotPad = "MainScene/Launchpad/PadsPanel/Grid/Pad 42";
constexpr SDL_Keycode kOneshotKey = SDLK_QUOTE;  // sound id 42 (docs/keyboard.md)
constexpr SDL_Keycode kLoopKey = SDLK_1;         // sound id 0
const SDL_Keycode kSevenLoops[] = {SDLK_1, SDLK_s, SDLK_4, SDLK_g, SDLK_7, SDLK_k, SDLK_0};

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

struct Probe {
    mixer::System* system = nullptr;
    int rate = 48000;
    std::atomic<bool> ready{false};
    std::atomic<bool> done{false};
    std::atomic<int64_t> armed{0};  // the event's time while a press waits for its sound
    std::atomic<int64_t> onset{0};
    std::atomic<int64_t> lastLoudNs{0};
    std::atomic<float> padX{0}, padY{0};
    std::atomic<uint64_t> underruns{0};  // as of the last frame (the system goes with the run)

    static void Observe(void* user, const float* x, int frames, int channels) {
        auto* p = static_cast<Probe*>(user);
        const int64_t t0 = p->system->BlockOutputTime();
        int first = -1, last = -1;
        for (int i = 0; i < frames; ++i) {
            float peak = 0;
            for (int c = 0; c < channels; ++c)
                peak = std::max(peak, std::fabs(x[i * channels + c]));
            if (peak > kLoud) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        if (last < 0)
            return;
        const double ns = 1e9 / p->rate;
        p->lastLoudNs.store(t0 + static_cast<int64_t>(last * ns), std::memory_order_relaxed);
        if (p->armed.load(std::memory_order_acquire) != 0) {
            p->onset.store(t0 + static_cast<int64_t>(first * ns), std::memory_order_relaxed);
            p->armed.store(0, std::memory_order_release);
        }
    }

    // Main thread, after every frame.
    bool AfterFrame() {
        if (!ready.load()) {
            auto& scenes = scene::SceneManager::Instance();
            scene::SceneObject* status = scenes.FindObject(kReady);
            scene::SceneObject* pad = scenes.FindObject(kOneshotPad);
            if (status && status->ActiveInHierarchy() && pad && engine::AudioRuntime::HasSystem()) {
                system = engine::AudioRuntime::GetSystem();
                rate = system->Settings().sampleRate;
                system->SetOutputObserver(&Probe::Observe, this);
                const scene::Rect r = pad->Rect().CanvasRectBounds();
                const gfx::RectF px =
                    ui::Viewport::ToPixels(r.x + r.width / 2, r.y + r.height / 2, 0, 0);
                padX = px.x;
                padY = px.y;
                ready = true;
            }
        }
        if (system)
            underruns = system->Underruns();
        return !done.load();
    }
};

void PushKey(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
}

void PushClick(float x, float y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<int>(x);
    e.button.y = static_cast<int>(y);
    SDL_PushEvent(&e);
}

void Sleep(double ms) {
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

// Waits until the output has been quiet for quietMs; false after timeoutMs.
bool WaitQuiet(Probe& p, double quietMs, double timeoutMs) {
    const int64_t end = NowNs() + static_cast<int64_t>(timeoutMs * 1e6);
    while (NowNs() < end) {
        if (NowNs() - p.lastLoudNs.load() > static_cast<int64_t>(quietMs * 1e6))
            return true;
        Sleep(5);
    }
    return false;
}

struct Series {
    std::string kind;
    std::vector<double> ms;
    int missed = 0;
};

double Percentile(std::vector<double> v, double q) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(q * v.size())) - 1);
    return v[i];
}

// One press: the event at a random moment, then the time to its sound.
void Press(Probe& p, Series& s, std::mt19937& rng, bool click, SDL_Keycode key) {
    if (!WaitQuiet(p, 100, 5000)) {
        ++s.missed;
        return;
    }
    Sleep(std::uniform_real_distribution<double>(0, 40)(rng));
    p.onset = 0;
    const int64_t t = NowNs();
    p.armed.store(t, std::memory_order_release);
    if (click)
        PushClick(p.padX, p.padY, true);
    else
        PushKey(key, true);
    const int64_t end = t + 1000000000;
    while (p.onset.load() == 0 && NowNs() < end)
        Sleep(0.2);
    const int64_t onset = p.onset.load();
    p.armed = 0;
    if (onset == 0)
        ++s.missed;
    else
        s.ms.push_back(static_cast<double>(onset - t) * 1e-6);
    Sleep(30);
    if (click)
        PushClick(p.padX, p.padY, false);
    else
        PushKey(key, false);
}

void Run(Probe& p, std::vector<Series>& out, int trials, unsigned seed, double soakSeconds) {
    while (!p.ready.load())
        Sleep(10);
    Sleep(500);
    std::mt19937 rng(seed);
    if (soakSeconds > 0) {
        for (SDL_Keycode k : kSevenLoops) {
            PushKey(k, true);
            Sleep(20);
            PushKey(k, false);
            Sleep(20);
        }
        // In steps, so a run ended early (a signal closes the app) ends the soak too.
        const int64_t end = NowNs() + static_cast<int64_t>(soakSeconds * 1e9);
        while (NowNs() < end && !p.done.load())
            Sleep(100);
        return;
    }
    Series oneshotKey{"one-shot, key", {}, 0}, oneshotClick{"one-shot, click", {}, 0},
        loop{"loop, key (start window)", {}, 0};
    for (int i = 0; i < trials; ++i) {
        Press(p, oneshotKey, rng, false, kOneshotKey);
        Press(p, oneshotClick, rng, true, 0);
        // Every loop is stopped: the loop starts in the start window of a new bar.
        Press(p, loop, rng, false, kLoopKey);
        Sleep(150);
        PushKey(kLoopKey, true);  // stop it again
        Sleep(20);
        PushKey(kLoopKey, false);
    }
    out = {oneshotKey, oneshotClick, loop};
}

void SpinLoad(std::atomic<bool>& stop, std::vector<std::thread>& threads) {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof(set), &set);
    const int n = CPU_COUNT(&set);
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&stop] {
            volatile uint64_t x = 0;
            while (!stop.load(std::memory_order_relaxed))
                x = x * 6364136223846793005ull + 1442695040888963407ull;
        });
}

}  // namespace

int main(int argc, char** argv) {
    std::string content;
    int buffer = 128, trials = 40;
    bool load = false, device = false, baseline = false;
    double soak = 0;
    unsigned seed = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "latency_bench: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--content")
            content = next();
        else if (a == "--buffer")
            buffer = std::atoi(next().c_str());
        else if (a == "--trials")
            trials = std::atoi(next().c_str());
        else if (a == "--seed")
            seed = static_cast<unsigned>(std::atoi(next().c_str()));
        else if (a == "--soak")
            soak = std::atof(next().c_str());
        else if (a == "--load")
            load = true;
        else if (a == "--device")
            device = true;
        else if (a == "--baseline")
            baseline = true;
        else {
            std::fprintf(stderr,
                         "usage: latency_bench --content DIR [--buffer N] [--load] [--device] "
                         "[--trials N] [--baseline] [--soak SECONDS] [--seed S]\n");
            return 2;
        }
    }
    if (content.empty() || trials < 1) {
        std::fprintf(stderr, "latency_bench: --content DIR is required\n");
        return 2;
    }
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("latency_bench." + std::to_string(getpid()));

    app::AppOptions options;
    options.headless = !device;
    options.scene = "PresetLoadingScene";
    options.content = content;
    options.dataDir = data.string();
    options.bufferFrames = buffer;
    options.inputAtFrames = baseline;
    Probe probe;
    options.afterFrame = [&probe] { return probe.AfterFrame(); };

    std::atomic<bool> stopLoad{false};
    std::vector<std::thread> loaders;
    if (load)
        SpinLoad(stopLoad, loaders);
    const char* mode = baseline ? "before" : "after";
    const char* loadName = load ? "loaded" : "idle";
    // The results are written from the driving thread, before the app is told to quit:
    // quitting ends the process (App::Run does not return then).
    auto report = [&](const std::vector<Series>& series) {
        const uint64_t underruns = probe.underruns.load();
        if (soak > 0)
            std::printf("| soak %.0f s, 7 loops | %s | %d | %s | underruns %llu |\n", soak, mode,
                        buffer, loadName, static_cast<unsigned long long>(underruns));
        for (const Series& s : series)
            std::printf("| %s | %s | %d | %s | %zu (%d missed) | %.1f | %.1f | %.1f | %llu |\n",
                        s.kind.c_str(), mode, buffer, loadName, s.ms.size(), s.missed,
                        Percentile(s.ms, 0.5), Percentile(s.ms, 0.99), Percentile(s.ms, 1.0),
                        static_cast<unsigned long long>(underruns));
        std::fflush(stdout);
    };
    std::thread driver([&] {
        std::vector<Series> series;
        Run(probe, series, trials, seed, soak);
        if (!probe.done.load())
            report(series);
        stopLoad = true;
        std::error_code ignored;
        std::filesystem::remove_all(data, ignored);
        probe.done = true;
    });
    const int rc = app::App::Run(options);
    probe.done = true;
    driver.join();
    stopLoad = true;
    for (auto& t : loaders)
        t.join();
    return rc;
}
