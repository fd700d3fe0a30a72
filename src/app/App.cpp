#include "app/App.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "app/AppPaths.h"
#include "app/AppStartup.h"
#include "app/AudioCapture.h"
#include "app/AudioHost.h"
#include "app/Bootstrap.h"
#include "app/DebugOverlay.h"
#include "app/FirstScene.h"
#include "app/FrameWaiter.h"
#include "app/InputPump.h"
#include "app/QuitSignals.h"
#include "app/ScriptRunner.h"
#include "core/Async.h"
#include "core/Dispatcher.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/MainLoop.h"
#include "core/QuoteText.h"
#include "gfx/OffscreenRenderer.h"
#include "gfx/RecordingCanvas.h"
#include "gfx/SdlSession.h"
#include "gfx/WindowRenderer.h"
#include "midi/ClockOut.h"
#include "midi/MidiEvents.h"
#include "midi/MidiInput.h"
#include "os/AppInfo.h"
#include "os/Browser.h"
#include "os/DataDir.h"
#include "os/KeyValueStore.h"
#include "recordings/RecordsListTools.h"
#include "scene/SceneManager.h"
#include "screens/AudioOutputControl.h"
#include "screens/MidiPreferences.h"
#include "screens/PreferencesController.h"
#include "services/AnalyticsPlatform.h"
#include "settings/GlobalSettings.h"
#include "settings/SettingsError.h"
#include "ui/Input.h"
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

// The key/value store's choice of output buffer (the Preferences screen writes it), when it
// holds a valid one.
constexpr const char* kBufferFramesKey = screens::PreferencesController::kBufferFramesKey;

int StoredBufferFrames() {
    try {
        const auto frames =
            static_cast<int>(os::KeyValueStore::Instance().GetInt(kBufferFramesKey, 0));
        if (frames != 0 && !AudioHost::IsBufferSize(frames)) {
            core::Log::Warningf("{} holds {}, not a buffer size: the default is used",
                                kBufferFramesKey, frames);
            return 0;
        }
        return frames;
    } catch (const std::exception& e) {
        core::Log::Warningf("cannot read {}: {}", kBufferFramesKey, e.what());
        return 0;
    }
}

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
    {
        // Where this run's data comes from: tells a build tree, an installation and an
        // override apart in a report.
        std::string scenes;
        for (const auto& dir : AppPaths::SceneDirectories())
            scenes += (scenes.empty() ? "" : ", ") + dir.string();
        core::Log::Infof("data: content {}, scenes {}, settings {}",
                         contentDir.lexically_normal().string(), scenes.empty() ? "none" : scenes,
                         settings::GlobalSettings::ResourceFile().string());
    }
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
        return Failure("unknown scene " + core::QuoteText(first));
    if (std::string broken = AppStartup::CheckFlowScenes(first); !broken.empty())
        return FailureOnScreen(broken, options.headless);
    // Every screen reads the built-in settings: broken ones stop the app at once, with the
    // file and the field named, instead of failing each screen in turn.
    try {
        settings::GlobalSettings::Instance();
    } catch (const settings::SettingsError& e) {
        return FailureOnScreen(e.what(), options.headless);
    }
    // Takes left by runs that were killed, or quit before their take was saved, come back
    // as records before anything can record (docs/recordings.md). Quick: the frames are
    // counted, not decoded.
    try {
        recordings::RecordsListTools::RecoverLeftoverTempRecords();
    } catch (const std::exception& e) {
        core::Log::Warningf("leftover recordings were not recovered: {}", e.what());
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
        // A press is handled on this thread: on a busy machine it should not wait behind
        // other programs' work (the mixer's thread is higher still, see the drivers).
        if (!options.virtualTime)
            SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
        AudioCapture capture;
        // --buffer overrides the preferences' choice.
        const int bufferFrames =
            options.bufferFrames != 0 ? options.bufferFrames : StoredBufferFrames();
        AudioHost audio(options.virtualTime, options.headless, bufferFrames);
        // What the Preferences screen may see and change of the output.
        screens::AudioOutputControl::Install({
            .bufferSizes = {AudioHost::kBufferSizes.begin(), AudioHost::kBufferSizes.end()},
            .bufferFrames = [&audio] { return audio.BufferFrames(); },
            .sampleRate = [&audio] { return audio.SampleRate(); },
            .underruns = [&audio] { return audio.Underruns(); },
            .setBufferFrames = [&audio](int frames) { return audio.SetBufferFrames(frames); },
            .fixedBufferFrames = options.bufferFrames,
        });
        // MIDI controllers: the ports are looked for on the input's own thread, so a missing
        // MIDI system costs the frame loop nothing (docs/midi.md).
        const std::string midiSystem =
            !options.midi.empty() ? options.midi : (options.headless ? "off" : "auto");
        std::unique_ptr<midi::MidiInput> midiInput;
        // MIDI clock out: made whenever MIDI is on, so the Preferences switch can turn it on
        // later; off, it has no thread and no port (docs/midi.md "Clock out").
        std::unique_ptr<midi::ClockOut> midiClock;
        if (midiSystem != "off") {
            midiInput = midi::MidiInput::ForSystem(midiSystem);
            midiClock = std::make_unique<midi::ClockOut>(
                midiSystem, options.midiClock || screens::LoadMidiOptions().clockOut);
            midi::ClockOut::SetCurrent(midiClock.get());
        }
        // What the Preferences screen says of the controllers: the input's state, or why
        // this run has none.
        const std::string midiOff = options.midi.empty()
                                        ? "a headless run opens no MIDI unless --midi asks it to"
                                        : "--midi off for this run";
        screens::PreferencesController::ReadMidiInput = [running = midiInput != nullptr, midiOff] {
            if (running)
                return midi::MidiEvents::Status();
            midi::MidiStatus off;
            off.unavailableReason = midiOff;
            return off;
        };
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
        FrameWaiter waiter(options.headless);
        // Each frame is drawn into a recording first, and rasterised and presented only
        // when it differs from the last one shown (and then only where it differs): an idle
        // app presents nothing.
        gfx::RecordingCanvas frame;
        DebugOverlay overlay;
        // F3, from the keyboard or a script, whatever screen is shown.
        auto overlayKey = ui::Input::KeyChanged().Subscribe([&](const std::string& key, bool down) {
            if (down && (key == "F3" || key == "f3"))
                overlay.Toggle();
        });
        bool shown = false;
        double frameMs = 0;
        constexpr int64_t kFrameNs = 16666667;
        // After half a second without a new picture the loop runs its frames 100 ms apart
        // (the engine's Tick, timers and polling waits go on); input, posted work and
        // timers that come due wake it for a frame at once, and the first changed
        // picture brings back every frame.
        constexpr int kIdleAfterFrames = 30;
        constexpr int64_t kIdleFrameNs = 100000000;
        int unchangedFrames = 0;
        int64_t nextFrameNs = FrameWaiter::NowNs();
        core::Log::Infof("loopgrid {}: scene \"{}\", {} x {} px ({}){}{}", LOOPGRID_VERSION, first,
                         renderer->Width(), renderer->Height(), rendererName,
                         options.headless ? ", headless" : "",
                         options.virtualTime ? ", virtual time" : "");

        // A failure that escapes a frame is reported like any unhandled error; the app
        // keeps running (a script can check with expectNoErrors).
        auto guarded = [](const auto& step) {
            try {
                step();
            } catch (...) {
                core::UnhandledErrors::Report(std::current_exception());
            }
        };
        for (bool quit = false; !quit;) {
            const int64_t frameStartNs = FrameWaiter::NowNs();
            if (!input.Poll())
                break;
            input.TakeInput();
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
            guarded([&] { core::MainLoop::RunFrame(); });
            guarded([&] { scenes.UpdateAll(); });
            // Everything the frame asked of the mixer (continuations, the engine's Tick)
            // reaches it together, in one block, as soon as the frame is done.
            guarded([&] { audio.Update(); });

            const std::string snapshot = runner ? runner->TakeSnapshotPath() : std::string();
            if (overlay.Visible())
                overlay.Update({audio.Underruns(), audio.BufferFrames(), audio.SampleRate(),
                                frameMs, audio.MixerScheduling(true)},
                               frameStartNs);
            frame.SetTarget(&renderer->GetCanvas());
            frame.Begin();
            guarded([&] { uiRenderer.DrawFrame(frame); });
            overlay.Draw(frame);
            // A snapshot always draws its frame; so does a window shown or resized again.
            // Virtual time draws every frame as it always has: how much real time its frames
            // take is what lets workers (decoding, downloads) keep up with its clock, and
            // scripted runs are written against that pace.
            const bool redraw = input.TakeRedraw() || options.virtualTime;
            if (!shown || redraw || !snapshot.empty() || !frame.SameAsPrevious()) {
                gfx::Canvas& canvas = renderer->BeginFrame();
                // Over the last frame shown, only the regions whose calls changed are drawn
                // again; the pixels are the same as drawing it whole.
                if (!shown || redraw || !renderer->KeepsPixels())
                    frame.Replay(canvas);
                else
                    frame.Replay(canvas, frame.Damage());
                if (!snapshot.empty()) {
                    try {
                        renderer->SaveSnapshot(snapshot);
                    } catch (const std::exception& e) {
                        std::fprintf(stderr, "loopgrid: snapshot: %s\n", e.what());
                        rc = 1;
                        break;
                    }
                }
                renderer->EndFrame();
                shown = true;
                unchangedFrames = 0;
            } else {
                ++unchangedFrames;
            }
            frameMs = static_cast<double>(FrameWaiter::NowNs() - frameStartNs) * 1e-6;

            if (options.quitAfter > 0 &&
                core::FrameClock::Instance().TimeSinceStart() >= options.quitAfter)
                break;
            if (options.afterFrame && !options.afterFrame())
                break;
            if (options.virtualTime)
                continue;
            // Until the next frame is due, input is handled as it arrives: a pad pressed
            // between two frames reaches the mixer at once, in a batch of its own, not at
            // the end of the next frame.
            const int64_t now = FrameWaiter::NowNs();
            const bool idle = unchangedFrames >= kIdleAfterFrames && !options.inputAtFrames;
            if (idle) {
                nextFrameNs = now + kIdleFrameNs;
                const int64_t due = core::Dispatcher::Instance().NextTimerDueNs();
                if (due >= 0)
                    nextFrameNs =
                        std::min(nextFrameNs, now + (due - core::FrameClock::Instance().NowNs()));
            } else {
                nextFrameNs += kFrameNs;
                if (nextFrameNs < now - kFrameNs)
                    nextFrameNs = now;  // after a stall, start again from now, not racing
            }
            if (options.inputAtFrames) {
                std::this_thread::sleep_until(
                    std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nextFrameNs)));
                continue;
            }
            while (waiter.WaitUntil(nextFrameNs, idle)) {
                if (!input.Poll()) {
                    quit = true;
                    break;
                }
                if (QuitSignals::Requested())
                    break;  // the top of the loop logs it and ends
                const bool pressed = input.TakeInput();
                if (pressed)
                    guarded([&] { audio.Update(); });
                // An idle loop draws what the input or the posted work changed at once.
                if (idle) {
                    unchangedFrames = 0;
                    nextFrameNs = FrameWaiter::NowNs();
                    break;
                }
            }
        }
        ui::Input::KeyChanged().Unsubscribe(overlayKey);
        screens::AudioOutputControl::Uninstall();
        screens::PreferencesController::ReadMidiInput = nullptr;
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
        audio.LogOutputStats();
        recordings::RecordsListTools::KeepTempRecordAtExit();
        if (capture.Active()) {
            // The capture's writer goes only once the mixer can no longer hand it a block
            // (a capture runs headless, on the null driver, which stops at once).
            audio.Stop();
            capture.Stop();
        }
        services::AnalyticsPlatform::FlushAtExit();
        // A follower hears Stop rather than the clock simply ending (a bounded wait).
        if (midiClock)
            midiClock->StopForExit();
        core::Log::Infof("quit: process ends ({})", rc);
        std::fflush(nullptr);
        std::_Exit(rc);
    } catch (const gfx::SdlError& e) {
        return Failure(e.what());
    }
    return rc;
}

}  // namespace app
