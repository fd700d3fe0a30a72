#include "app/App.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/AppPaths.h"
#include "app/AppStartup.h"
#include "app/AudioCapture.h"
#include "app/AudioHost.h"
#include "app/Bootstrap.h"
#include "app/FirstScene.h"
#include "app/InputPump.h"
#include "app/QuitSignals.h"
#include "app/ScriptRunner.h"
#include "core/Async.h"
#include "core/Dispatcher.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/MainLoop.h"
#include "gfx/OffscreenRenderer.h"
#include "gfx/SdlSession.h"
#include "gfx/WindowRenderer.h"
#include "os/AppInfo.h"
#include "os/Browser.h"
#include "os/DataDir.h"
#include "scene/SceneManager.h"
#include "services/AnalyticsPlatform.h"
#include "settings/GlobalSettings.h"
#include "settings/SettingsError.h"
#include "ui/UiRenderer.h"
#include "ui/Viewport.h"

namespace app {

namespace {

namespace fs = std::filesystem;

int Failure(const std::string& message) {
    std::fprintf(stderr, "loopgrid: %s\n", message.c_str());
    return 1;
}

// A start-up failure of the installation or the user's data: also shown in a message box
// in a windowed run, where nobody may be reading the terminal. Without a display the box
// cannot open and only the terminal has it.
int FailureOnScreen(const std::string& message, bool headless) {
    Failure(message);
    if (!headless)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "LoopGrid", message.c_str(), nullptr);
    return 1;
}

// Paces real-time frames when vertical sync does not (no vsync, minimised, headless).
class FramePacer {
  public:
    void Wait() {
        constexpr double kFrame = 1.0 / 60.0;
        uint64_t now = SDL_GetPerformanceCounter();
        double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        if (_last != 0) {
            double elapsed = static_cast<double>(now - _last) / freq;
            if (elapsed < kFrame - 0.002)
                SDL_Delay(static_cast<Uint32>((kFrame - elapsed) * 1000.0));
        }
        _last = SDL_GetPerformanceCounter();
    }

  private:
    uint64_t _last = 0;
};

}  // namespace

int App::Run(const AppOptions& options) {
    QuitSignals::Install();
    // Everything that can be checked before opening a window is checked first.
    std::optional<ScriptRunner> runner;
    if (!options.script.empty()) {
        try {
            Script script = Script::Load(options.script);
            if (script.HasSnapshots()) {
                if (options.snapshots.empty())
                    return Failure(options.script +
                                   ": the script takes snapshots; pass --snapshots DIR");
                std::error_code ec;
                fs::create_directories(options.snapshots, ec);
                if (!fs::is_directory(options.snapshots))
                    return Failure("cannot create the snapshot directory " + options.snapshots);
            }
            runner.emplace(std::move(script), options.snapshots);
        } catch (const ScriptError& e) {
            return Failure(e.what());
        }
    }
    if (!options.dataDir.empty())
        os::SetDataDirOverride(options.dataDir);
    // The settings store, the logs, the content cache and the recordings all live there.
    try {
        os::DataDir();
    } catch (const std::exception& e) {
        return FailureOnScreen(e.what(), options.headless);
    }
    try {
        fs::path logs = os::DataDir() / "logs";
        fs::create_directories(logs);
        core::Log::SetFile((logs / "loopgrid.log").string());
    } catch (const std::exception& e) {
        core::Log::Warningf("no log file: {}", e.what());
    }
    fs::path contentDir = AppPaths::ContentDirectory(options.content);
    if (!options.content.empty() && !fs::is_directory(contentDir))
        return Failure("content directory " + options.content + " does not exist");

    core::Dispatcher::Instance().SetMainThread();
    os::AppInfo::SetDevelopmentEnvironment(options.dev);
    if (options.virtualTime)
        core::FrameClock::Instance().SetVirtual(1.0 / 60.0);
    else
        core::FrameClock::Instance().SetReal();

    Bootstrap::RegisterComponents();
    if (!Bootstrap::SetSceneSearchPath())
        core::Log::Warning(
            "no data/scenes directory found next to the binary or in the source tree");
    Bootstrap::InstallAssetResolver(contentDir);
    std::string first = options.scene.empty() ? FirstScene::Name() : options.scene;
    AppStartup::SetUpContent(contentDir, first);
    AppStartup::StartServices();

    auto& scenes = scene::SceneManager::Instance();
    // A scene file given by path opens under its file name's stem.
    if (fs::path file(first); file.extension() == ".json") {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec))
            return Failure("scene file " + first + " does not exist");
        first = file.stem().string();
        scenes.RegisterSceneFile(first, file);
    }
    if (!scenes.HasScene(first))
        return Failure("unknown scene \"" + first + "\"");
    if (std::string broken = AppStartup::CheckFlowScenes(first); !broken.empty())
        return FailureOnScreen(broken, options.headless);
    // Every screen reads the built-in settings: broken ones stop the app at once, with the
    // file and the field named, instead of failing each screen in turn.
    try {
        settings::GlobalSettings::Instance();
    } catch (const settings::SettingsError& e) {
        return FailureOnScreen(e.what(), options.headless);
    }
    if (std::string missing = AppStartup::CheckContent(first, contentDir); !missing.empty())
        return FailureOnScreen(missing, options.headless);

    int rc = 0;
    try {
        gfx::SdlSession session(options.headless);
        // A headless run opens no browser: link taps are logged and recorded instead.
        os::Browser::SetHeadless(options.headless);
        std::unique_ptr<gfx::Renderer> renderer;
        std::string rendererName = "software, offscreen";
        if (options.headless) {
            renderer = std::make_unique<gfx::OffscreenRenderer>(options.width, options.height);
        } else {
            auto window =
                std::make_unique<gfx::WindowRenderer>("LoopGrid", options.width, options.height);
            rendererName = window->RendererName();
            renderer = std::move(window);
        }
        ui::Viewport::SetWindowSize(renderer->Width(), renderer->Height());
        AudioCapture capture;
        AudioHost audio(options.virtualTime, options.headless);
        if (!options.captureAudio.empty()) {
            try {
                capture.Start(options.captureAudio, options.virtualTime);
            } catch (const std::exception& e) {
                return Failure(e.what());
            }
        }
        try {
            scenes.OpenScene(first);
        } catch (const std::exception& e) {
            return Failure(e.what());
        }
        ui::UiRenderer uiRenderer;
        InputPump input(*renderer);
        FramePacer pacer;
        core::Log::Infof("loopgrid {}: scene \"{}\", {} x {} px ({}){}{}", LOOPGRID_VERSION, first,
                         renderer->Width(), renderer->Height(), rendererName,
                         options.headless ? ", headless" : "",
                         options.virtualTime ? ", virtual time" : "");

        for (;;) {
            if (!input.Poll())
                break;
            if (int signal = QuitSignals::Requested()) {
                core::Log::Infof("{} received: quitting", QuitSignals::Name(signal));
                break;
            }
            if (runner) {
                ScriptRunner::Status status = runner->BeforeFrame();
                if (status == ScriptRunner::Status::Failed) {
                    std::fprintf(stderr, "loopgrid: %s\n", runner->FailureMessage().c_str());
                    rc = 1;
                    break;
                }
                if (status == ScriptRunner::Status::Finished)
                    break;
            }
            // A failure that escapes a frame is reported like any unhandled error; the app
            // keeps running (a script can check with expectNoErrors).
            auto guarded = [](const auto& step) {
                try {
                    step();
                } catch (...) {
                    core::UnhandledErrors::Report(std::current_exception());
                }
            };
            guarded([&] { core::MainLoop::RunFrame(); });
            guarded([&] { scenes.UpdateAll(); });
            // Everything the frame asked of the mixer (input, continuations, the engine's
            // Tick) reaches it together, in one block, as soon as the frame is done.
            guarded([&] { audio.Update(); });
            gfx::Canvas& canvas = renderer->BeginFrame();
            guarded([&] { uiRenderer.DrawFrame(canvas); });
            if (runner) {
                std::string snapshot = runner->TakeSnapshotPath();
                if (!snapshot.empty()) {
                    try {
                        renderer->SaveSnapshot(snapshot);
                    } catch (const std::exception& e) {
                        std::fprintf(stderr, "loopgrid: snapshot: %s\n", e.what());
                        rc = 1;
                        break;
                    }
                }
            }
            renderer->EndFrame();

            if (options.quitAfter > 0 &&
                core::FrameClock::Instance().TimeSinceStart() >= options.quitAfter)
                break;
            if (!options.virtualTime)
                pacer.Wait();
        }
        // Quitting ends the process at once: the window goes first, then what has to be
        // complete on disk is finished (the scenes close, so a recording under way is
        // finished and its MP3 closed; the audio capture's WAV; the analytics buffer), and
        // the process ends there. Nothing else is waited for: not the audio device's close
        // and drain, not SDL's own shutdown, not worker threads still inside a web request,
        // not the destructors of the process's static objects. The settings store commits
        // every write as it is made, and every log line is flushed as it is written.
        if (auto* window = dynamic_cast<gfx::WindowRenderer*>(renderer.get()))
            SDL_HideWindow(window->Window());
        scenes.NotifyApplicationQuit();
        scenes.Shutdown();
        audio.FinishRecordingsForExit();
        if (capture.Active()) {
            // The capture's writer goes only once the mixer can no longer hand it a block
            // (a capture runs headless, on the null driver, which stops at once).
            audio.Stop();
            capture.Stop();
        }
        services::AnalyticsPlatform::FlushAtExit();
        core::Log::Infof("quit: process ends ({})", rc);
        std::fflush(nullptr);
        std::_Exit(rc);
    } catch (const gfx::SdlError& e) {
        return Failure(e.what());
    }
    return rc;
}

}  // namespace app
