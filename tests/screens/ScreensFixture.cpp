/*
 * Builds throwaway content for the screen tests and drives the app one virtual frame at a time. A
 * test adds its presets first, each leaving files in the content directory and entries in
 * `_assets` and `_metaKeys`; Publish then turns those lists into a catalogue and preset list and
 * installs the settings and loader that read them. OpenMainSceneWith comes after that and waits
 * for the engine. Time moves through Frame, during which the handler subscribed in SetUp renders
 * audio up to the clock, so sound and screens stay in step. TearDown removes the globals again in
 * an order that lets waiting flows end first.
 */
#include "ScreensFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include "content/Addressables.h"
#include "content/RemoteStorage.h"
#include "content/Sha256.h"
#include "core/FrameClock.h"
#include "core/MainLoop.h"
#include "engine/AudioRuntime.h"
#include "engine/OggFixture.h"
#include "engine/SoundEngineController.h"
#include "framework/FrameworkComponents.h"
#include "os/Browser.h"
#include "presets/RegisterComponents.h"
#include "recordings/RegisterComponents.h"
#include "scene/SceneManager.h"
#include "screens/LaunchpadController.h"
#include "screens/RegisterComponents.h"
#include "services/ServicesComponents.h"
#include "settings/CommonTools.h"
#include "settings/GlobalSettings.h"
#include "settings/SettingsAssets.h"
#include "support/RealWork.h"
#include "ui/Input.h"
#include "ui/RegisterComponents.h"
#include "widgets/RegisterComponents.h"

namespace screenstest {

namespace fs = std::filesystem;

namespace {

// A base address nothing listens on: a port bound and released again.
std::string ClosedPortBase() {
    // Binding to port 0 lets the kernel pick a free port, and getsockname reads back which one.
    // The socket never listens and is closed before the address is returned, so a connection is
    // refused rather than left to time out.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // The port is stored in network byte order; without ntohs, port 8080 would come out as 36895
    // on a little-endian machine.
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(port);
}

// The static is built at the first call and reused, so a grid with 32 loop pads generates the
// click loop once.
const std::vector<uint8_t>& LoopBytes() {
    static const std::vector<uint8_t> bytes = enginetest::MakeClickLoop(120, 1, 440.0f);
    return bytes;
}
const std::vector<uint8_t>& ToneBytes() {
    static const std::vector<uint8_t> bytes = enginetest::MakeTone(660.0f, 200);
    return bytes;
}

// Pads to two digits for sample keys and file names: 7 gives "07" and 12 gives "12".
std::string Hex2(int i) {
    return (i < 10 ? "0" : "") + std::to_string(i);
}

// `fields` is taken by value and moved in, so a caller's own object is left as it was.
nlohmann::json Component(const std::string& type, nlohmann::json fields) {
    return {{"type", type}, {"fields", std::move(fields)}};
}

// Sixteen distinct colours, so each look can be told from the others.
nlohmann::json ColorsFields() {
    // A name's position picks its colour, and the loop bound of 16 has to match the length of this
    // list.
    const char* names[] = {
        "SliderInactiveFillColor", "SliderInactiveBackColor", "SliderActiveFillColor",
        "SliderActiveBackColor",   "SliderWaitingFillColor",  "SliderWaitingBackColor",
        "SliderLoadingFillColor",  "SliderLoadingBackColor",  "PadInactiveColor",
        "PadActiveColor",          "PadWaitingColor",         "PadLoadingColor",
        "TextInactiveColor",       "TextActiveColor",         "TextWaitingColor",
        "TextLoadingColor"};
    nlohmann::json f = nlohmann::json::object();
    for (int i = 0; i < 16; ++i) {
        char hex[16];  // "#RRGGBBFF"; room for what the compiler cannot rule out
        // Each channel follows its own slope and stays within two hex digits: i = 0 gives
        // #0AC800FF, and i = 15 gives 160, 125 and 45, that is #A07D2DFF. Red would pass 255 at i
        // = 25.
        std::snprintf(hex, sizeof hex, "#%02X%02X%02XFF", 10 + i * 10, 200 - i * 5, i * 3);
        f[names[i]] = hex;
    }
    return f;
}

// Builds one pad as a prefab child, with a label and a progress slider below it. The nested braces
// rely on the JSON library's rule that a list of pairs starting with a string becomes an object
// and other lists become arrays, so one pair of braces more or less can change the shape of the
// result without a compile error.
nlohmann::json PadObject(const PadSpec& pad) {
    nlohmann::json fields = {{"Text", pad.name}};
    if (pad.type == "DelayFxPadAsset")
        fields.update({{"TempoSync", false}, {"TimeMs", 250}, {"Feedback", 0.4}, {"Mix", 0.5}});
    // `active` goes on the pad object itself, so it covers the label and the slider below it too.
    return {{"name", pad.name},
            {"active", pad.active},
            {"rect", {{"sizeDelta", {100, 100}}}},
            {"components",
             {Component("Image", {{"color", "#333333FF"}}), Component(pad.type, fields),
              Component("Colors", ColorsFields())}},
            {"children",
             {{{"name", "Label"}, {"components", {Component("Text", {{"text", pad.name}})}}},
              {{"name", "Progress"},
               {"components",
                {Component("SliderWithRefs", {{"minValue", 0}, {"maxValue", 1}, {"value", 0}})}},
               {"children",
                {{{"name", "Background"},
                  {"components", {Component("Image", nlohmann::json::object())}}},
                 {{"name", "Fill"},
                  {"components", {Component("Image", nlohmann::json::object())}}}}}}}}};
}

}  // namespace

std::vector<PadSpec> StandardGrid() {
    std::vector<PadSpec> pads;
    // Both counters run across the whole grid, so names follow the order of creation and not the
    // cell: 64 cells give 48 sound pads, "Pad 0" to "Pad 47", and 16 effect pads, "FxPad" to
    // "FxPad (15)".
    int sound = 0, fx = 0;
    const char* fxTypes[] = {"DistortionFxPadAsset", "FlangerFxPadAsset"};
    for (int run = 0; run < 8; ++run)
        for (int pos = 0; pos < 8; ++pos) {
            if (pos == 5 || pos == 7) {
                // From the third effect pad on, parity picks the type: number 2 is a distortion, 3
                // a flanger, 4 a distortion again.
                std::string type = fx < 2 ? "DelayFxPadAsset" : fxTypes[fx % 2];
                pads.push_back(
                    {fx == 0 ? "FxPad" : "FxPad (" + std::to_string(fx) + ")", type, false});
                ++fx;
            } else {
                // Six sound pads make one channel, the same six as the constraintCount of the
                // GridLayout in AddLocalPreset. Pad 9 has row 3 and is a loop; pad 10 has row 4
                // and is a one-shot.
                int row = sound % 6;
                pads.push_back({"Pad " + std::to_string(sound),
                                row < 4 ? "LoopPadAsset" : "OneshotPadAsset", true});
                ++sound;
            }
        }
    return pads;
}

void ScreensFixture::SetUp() {
    // The singletons outlive a test, so they are reset before anything else. The component
    // registrations follow, because scenes and prefabs name their components by type and need
    // those names known before they are opened.
    scene::SceneManager::Instance().ResetForTests();
    ui::Input::ResetForTests();
    ui::RegisterComponents();
    widgets::RegisterComponents();
    framework::RegisterComponents();
    services::RegisterComponents();
    presets::RegisterComponents();
    screens::RegisterComponents();
    recordings::RegisterComponents();
    // A fixed step per frame keeps the times a test measures the same on a fast and a slow
    // machine.
    core::FrameClock::Instance().SetVirtual(1.0 / 60.0);
    os::Browser::SetHeadless(true);

    _system = std::make_unique<mixer::System>();
    // With the manual driver, the audio advances when the handler below calls RenderFrames, not by
    // a device's own clock.
    _system->Start(mixer::DriverKind::Manual);
    engine::AudioRuntime::SetSystem(_system.get());
    _beforeDrain = core::MainLoop::BeforeDrain().Subscribe([this] {
        double seconds = core::FrameClock::Instance().TimeSinceStart();
        // The target comes from the total elapsed time, not from a rounded amount added per frame,
        // so fractions of a sample do not build up into drift. At 48000 Hz, for instance, 0.05 s
        // gives 2400 frames. The 1e-6 keeps a product such as 2399.9999999 from being floored to
        // 2399.
        auto target =
            static_cast<int64_t>(std::floor(seconds * _system->Settings().sampleRate + 1e-6));
        // When the clock has not moved far enough for a new sample, nothing is rendered and the
        // count stays as it is.
        if (target > _renderedFrames) {
            _system->RenderFrames(static_cast<int>(target - _renderedFrames), nullptr);
            _renderedFrames = target;
        }
    });

    auto& scenes = scene::SceneManager::Instance();
    scenes.AddSearchPath(fs::path(LOOPGRID_SOURCE_DATA_DIR) / "scenes");
    _closedPortBase = ClosedPortBase();
}

// The frames run while flows settle still use the mixer, the loader and the BeforeDrain handler,
// so those are taken away after that step.
void ScreensFixture::TearDown() {
    scene::SceneManager::Instance().Shutdown();
    // The flows the scenes left waiting (loads, polls, delays) end while the mixer and the
    // content loader are still here.
    testsupport::SettlePendingFlows([this] { Frame(); });
    scene::SceneManager::Instance().ResetForTests();
    content::Addressables::SetDefault(nullptr);
    // The handler captures `this` and renders through `_system`, so it has to be gone before the
    // mixer stops and the fixture is destroyed; otherwise a later frame would call into a dead
    // object.
    core::MainLoop::BeforeDrain().Unsubscribe(_beforeDrain);
    engine::AudioRuntime::SetSystem(nullptr);
    _system->Stop();
    settings::GlobalSettings::SetInstance(nullptr);
    settings::SettingsAssets::SetContentDir({});
}

// Sizes and hashes are computed from the same bytes that are written, so the catalogue entries
// agree with the files. The entries reach the loader through Publish, which therefore has to be
// called afterwards.
void ScreensFixture::AddLocalPreset(const std::string& label, const std::string& name, int bpm,
                                    const std::vector<PadSpec>& pads, int samples) {
    auto write = [this](const std::string& relative, const void* data, size_t size) {
        fs::path p = _content / relative;
        fs::create_directories(p.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement.
        std::ofstream(p, std::ios::binary | std::ios::trunc)
            .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        return content::Sha256::Hex(data, size);
    };
    // Writes one file and records its catalogue entry. `data` is used during the call alone, so a
    // buffer local to one loop pass is enough.
    auto add = [&](const std::string& key, const std::string& kind, bool labelled,
                   const std::string& location, const void* data, size_t size) {
        std::string sha = write(location, data, size);
        _assets.push_back(
            {{"key", key},
             {"kind", kind},
             {"labels", labelled ? nlohmann::json::array({label}) : nlohmann::json::array()},
             {"location", location},
             {"size", size},
             {"sha256", sha}});
    };
    // Metadata and grid refer to each other by keys derived from the label, so neither file has to
    // exist before the other is written.
    std::string meta = nlohmann::json({{"Label", label},
                                       {"PresetName", name},
                                       {"Cover", label + "/cover"},
                                       {"PadGrid", label + "/grid"},
                                       {"Bpm", bpm}})
                           .dump();
    add(label + "/meta", "settings", true, "presets/" + label + "/meta.json", meta.data(),
        meta.size());
    // Publish lists the preset through this key; the catalogue entry alone would not put it in the
    // preset list.
    _metaKeys.push_back(label + "/meta");

    nlohmann::json refs = nlohmann::json::array(), labels = nlohmann::json::array(),
                   children = nlohmann::json::array();
    // Counts the sound pads, not the samples written, so a pad keeps its number whatever the limit
    // is.
    int sound = 0;
    for (const PadSpec& pad : pads) {
        children.push_back(PadObject(pad));
        if (pad.type != "LoopPadAsset" && pad.type != "OneshotPadAsset")
            continue;
        // A negative count means no limit. With `samples` = 2 and the standard grid, all 48 sound
        // pads are still in the prefab, but two files are written and SoundReferences and
        // SoundPadLabels hold two entries each.
        if (samples < 0 || sound < samples) {
            std::vector<uint8_t> bytes = pad.type == "LoopPadAsset" ? LoopBytes() : ToneBytes();
            // The hook is given the pad's number among the sound pads, effect pads not counted,
            // and its result replaces the default for loops and one-shots alike.
            if (_sampleBytes)
                bytes = _sampleBytes(sound, pad);
            std::string key = label + "/sample/" + Hex2(sound);
            add(key, "bytes", true, "presets/" + label + "/samples/" + Hex2(sound) + ".ogg",
                bytes.data(), bytes.size());
            refs.push_back({{"asset", key}});
            labels.push_back("S" + std::to_string(sound));
        }
        ++sound;
    }
    nlohmann::json grid = {{"name", "Grid"},
                           {"components",
                            {Component("PresetAsset", {{"PresetMeta", {{"asset", label + "/meta"}}},
                                                       {"SoundReferences", refs},
                                                       {"SoundPadLabels", labels}}),
                             Component("GridLayout", {{"cellSize", {100, 100}},
                                                      {"startAxis", "vertical"},
                                                      {"constraint", "fixedRowCount"},
                                                      {"constraintCount", 6}})}},
                           {"children", children}};
    std::string gridText = grid.dump();
    add(label + "/grid", "prefab", true, "presets/" + label + "/grid.json", gridText.data(),
        gridText.size());
}

// The metadata is a local file, so the preset can be listed and described, while its three samples
// resolve against the remote base that Publish sets to the closed port. The label sits on the
// samples and not on the metadata, so the entries carrying it are all remote.
void ScreensFixture::AddUnreachablePreset(const std::string& label) {
    std::string meta = nlohmann::json({{"Label", label},
                                       {"PresetName", label},
                                       {"Cover", label + "/cover"},
                                       {"PadGrid", label + "/grid"},
                                       {"Bpm", 90}})
                           .dump();
    fs::path p = _content / "presets" / label / "meta.json";
    fs::create_directories(p.parent_path());
    std::ofstream(p) << meta;
    _assets.push_back({{"key", label + "/meta"},
                       {"kind", "settings"},
                       {"labels", nlohmann::json::array()},
                       {"location", "presets/" + label + "/meta.json"},
                       {"size", meta.size()},
                       {"sha256", content::Sha256::Hex(meta.data(), meta.size())}});
    _metaKeys.push_back(label + "/meta");
    for (int i = 0; i < 3; ++i)
        _assets.push_back({{"key", label + "/sample/" + Hex2(i)},
                           {"kind", "bytes"},
                           {"labels", {label}},
                           {"location", "remote://presets/" + label + "/" + Hex2(i) + ".ogg"},
                           {"size", 1000},
                           {"sha256", std::string(64, 'a')}});
}

// Goes from files to settings to loader, so each step finds its input in place. A preset added
// after this call stays out of the catalogue until the next one.
void ScreensFixture::Publish(const std::string& defaultLabel, bool isDebug) {
    std::string list = nlohmann::json({{"presets", _metaKeys}}).dump();
    { std::ofstream(_content / "PresetMetaList.json") << list; }
    // Working on a copy keeps the preset list's own entry out of `_assets`, so publishing twice
    // does not list it twice.
    nlohmann::json assets = _assets;
    assets.push_back({{"key", "PresetMetaList"},
                      {"kind", "settings"},
                      {"labels", nlohmann::json::array()},
                      {"location", "PresetMetaList.json"},
                      {"size", list.size()},
                      {"sha256", content::Sha256::Hex(list.data(), list.size())}});
    std::ofstream(_content / "catalog.json")
        << nlohmann::json({{"version", 1}, {"assets", assets}});
    settings::SettingsAssets::SetContentDir(_content.Path());

    // Starts from the settings file in the source data and overrides three values; the tests see
    // the other settings as that file has them.
    nlohmann::json settings = nlohmann::json::parse(
        std::ifstream(fs::path(LOOPGRID_SOURCE_DATA_DIR) / "settings" / "GlobalSettings.json"));
    settings["DefaultPreset"] = defaultLabel + "/meta";
    settings["DebugPresetMeta"] = defaultLabel + "/meta";
    settings["isDebug"] = isDebug;
    settings::GlobalSettings::SetInstance(std::make_shared<settings::GlobalSettings>(
        settings::GlobalSettings::FromJson(settings, "GlobalSettings.json")));

    content::AddressableConfig config;
    config.contentDir = _content.Str();
    config.cacheDir = (_content / "cache").string();
    config.remoteBase = _closedPortBase;
    config.connectTimeoutMs = 2000;
    auto loader = std::make_shared<content::Addressables>(config);
    // The remote storage is connected before the loader becomes the default, so code asking for
    // the default gets a loader that is fully set up.
    content::RemoteStorage(loader->Config()).Connect(*loader);
    content::Addressables::SetDefault(loader);
}

// The audio is rendered inside RunFrame by the handler from SetUp, so components update against
// sound that has already reached the current time. The mixer's own Update closes the frame.
void ScreensFixture::Frame() {
    core::MainLoop::RunFrame();
    scene::SceneManager::Instance().UpdateAll();
    _system->Update();
}

void ScreensFixture::Frames(int n) {
    for (int i = 0; i < n; ++i)
        Frame();
}

bool ScreensFixture::FramesUntil(const std::function<bool()>& pred, int maxFrames) {
    // The predicate is tested before each frame and once more after the last, so one that already
    // holds costs no frame and one that turns true in the final frame still counts. With
    // `maxFrames` 0 this is a plain check.
    for (int i = 0; i < maxFrames; ++i) {
        if (pred())
            return true;
        Frame();
    }
    return pred();
}

bool ScreensFixture::FramesUntil(const std::function<bool()>& pred) {
    // How many virtual frames pass depends on the workers' speed, so a test that measures virtual
    // time should read Now() after such a wait, not before it.
    return testsupport::RunFramesUntil(pred, [this] { Frame(); });
}

double ScreensFixture::Now() const {
    return core::FrameClock::Instance().TimeSinceStart();
}

void ScreensFixture::OpenMainSceneWith(const std::string& label) {
    // The intent has to be set before the scene opens, since the scene takes its preset from it.
    settings::CommonTools::SetIntent(label);
    scene::SceneManager::Instance().OpenScene("MainScene");
    auto* launchpad = Get<screens::LaunchpadController>("MainScene/Launchpad");
    // A failed ASSERT returns from this function and not from the test that called it; the caller
    // has to check HasFatalFailure() if it must stop as well.
    ASSERT_NE(launchpad, nullptr);
    ASSERT_TRUE(FramesUntil([&] {
        // The controller may not exist yet in the first frames, hence the null test before asking
        // whether it is ready.
        auto* engine = launchpad->GetSoundEngineController();
        return engine && engine->IsReadyToPlay();
    })) << "the engine never became ready";
}

scene::SceneObject* ScreensFixture::Find(const std::string& path) const {
    return scene::SceneManager::Instance().FindObject(path);
}

}  // namespace screenstest

namespace screenstest {
// Looked up at each call and not stored, so the result follows the main scene open at that moment.
screens::LaunchpadController* ScreensFixture::Launchpad() const {
    return Get<screens::LaunchpadController>("MainScene/Launchpad");
}
}  // namespace screenstest
