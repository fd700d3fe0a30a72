#pragma once
// Runs the real screens in virtual time: a content directory written by the test (Ogg
// samples made by the test, a pad grid prefab, preset metadata, a catalogue), the app's
// authored scenes (MainScene, PresetLoadingScene), a manual-driver mixer rendering each
// frame's audio, and the app's frame order (clock, audio, posted work, mixer read-backs,
// component updates).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/Event.h"
#include "mixer/System.h"
#include "scene/SceneObject.h"
#include "support/TempDir.h"

namespace screens {
class LaunchpadController;
}

namespace screenstest {

// One pad of a test grid: a loop, a one-shot or an effect pad of the given type.
struct PadSpec {
    std::string name;
    std::string type;  // "LoopPadAsset", "OneshotPadAsset", "DelayFxPadAsset", ...
    bool active = true;
};

// The standard grid: eight runs of eight (sound pads at 0..4 and 6, effect pads at 5 and
// 7), rows 0..3 of each channel loops, rows 4 and 5 one-shots; the first two effect
// pads are delays, the rest alternate distortion and flanger.
std::vector<PadSpec> StandardGrid();

class ScreensFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A preset with local content: meta "<label>/meta", grid "<label>/grid", samples
    // "<label>/sample/NN" for each sound pad of the grid (or `samples` of them).
    void AddLocalPreset(const std::string& label, const std::string& name, int bpm,
                        const std::vector<PadSpec>& pads, int samples = -1);
    // A preset whose samples are remote, at a server that refuses connections.
    void AddUnreachablePreset(const std::string& label);
    // Writes the catalogue and the preset list, installs GlobalSettings (default preset
    // and debug flag) and a fresh addressable loader.
    void Publish(const std::string& defaultLabel, bool isDebug = false);

    // One app frame.
    void Frame();
    void Frames(int n);
    // Frames until pred holds: at most maxFrames, or, without a count, for waits on the
    // workers (loading, decoding) bounded by the wall clock (testsupport::RunFramesUntil).
    bool FramesUntil(const std::function<bool()>& pred, int maxFrames);
    bool FramesUntil(const std::function<bool()>& pred);
    double Now() const;

    // Opens MainScene for the registered Intent of `label` and waits until every sample
    // has loaded and the engine is ready.
    void OpenMainSceneWith(const std::string& label);
    // The launchpad of the open main scene.
    screens::LaunchpadController* Launchpad() const;

    scene::SceneObject* Find(const std::string& path) const;
    template <class T>
    T* Get(const std::string& path) const {
        scene::SceneObject* o = Find(path);
        return o ? o->GetComponent<T>() : nullptr;
    }

    testsupport::TempDir _content;
    std::unique_ptr<mixer::System> _system;
    core::Event<>::Token _beforeDrain{};
    int64_t _renderedFrames = 0;
    nlohmann::json _assets = nlohmann::json::array();
    std::vector<std::string> _metaKeys;
    std::string _closedPortBase;
    // The Ogg bytes of sound pad `sound` in the presets added from then on (unset: a click
    // loop for loop pads, a short tone for one-shots).
    std::function<std::vector<uint8_t>(int sound, const PadSpec& pad)> _sampleBytes;
};

}  // namespace screenstest
