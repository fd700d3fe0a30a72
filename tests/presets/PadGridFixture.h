#pragma once
// Pad grids built by the tests: a screen root carrying a test SoundEngineHost (optional),
// and under it a grid with PresetAsset, GridLayout and GridLayoutMerger whose children
// are 48 sound pads and 16 effect pads in the run pattern of the real grids (sound pads
// at 0-4 and 6, effect pads at 5 and 7 of every run of eight). Every pad carries the four
// parts and a Colors set whose colours differ per pad and per look, so a look can be read
// back from the image and text colours.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/Color.h"
#include "presets/Colors.h"
#include "presets/PadAsset.h"
#include "presets/PresetAsset.h"
#include "presets/SoundEngineHost.h"
#include "presets/SoundPadAsset.h"
#include "scene/SceneObject.h"

namespace presetstest {

// A screen that owns (or not) an engine, as the launchpad screen does.
class TestHost : public presets::SoundEngineHost {
  public:
    engine::SoundEngineController* engine = nullptr;
    engine::SoundEngineController* GetSoundEngineController() const override { return engine; }
};

enum class Look { Inactive, Active, Waiting, Loading };

// The colours a pad's parts show, read back from its images and text.
struct Painted {
    gfx::Color sliderBack, sliderFill, text, pad;
};
Painted ReadPaint(presets::PadAsset& pad);
// What the pad's Colors says the look should show.
Painted Expected(presets::PadAsset& pad, Look look);
bool ShowsLook(presets::PadAsset& pad, Look look);

struct GridOptions {
    int soundPads = 48;         // sound pads in the grid (ids 0..n-1 in hierarchy order)
    int inactiveSoundPad = -1;  // this sound pad's object starts inactive
    int references = 48;        // entries of SoundReferences
    bool withHost = true;       // a TestHost above the grid
    bool effectPads = true;     // the 16 effect pads (inactive, as authored)
    int bpm = 120;
    float width = 800, height = 600;
};

// Colours of pad `index` for one look and part (0 slider back, 1 slider fill, 2 text, 3 pad).
scene::Color ColorFor(int index, Look look, int part);

// Adds one pad object with all its parts under parent; T is the pad type.
template <class T>
T* AddPad(scene::SceneObject& parent, const std::string& name, int index);

class PadGridTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the grid detached and attaches it to the active scene (the grid wakes then).
    void Build(const GridOptions& options = {});

    // The i-th sound pad in hierarchy order (active or not), the n-th effect pad.
    presets::SoundPadAsset* SoundPad(int id) const { return soundPads.at(static_cast<size_t>(id)); }
    presets::PadAsset* FxPad(int n) const { return fxPads.at(static_cast<size_t>(n)); }

    GridOptions options;
    scene::SceneObject* screen = nullptr;
    scene::SceneObject* gridObject = nullptr;
    TestHost* host = nullptr;
    presets::PresetAsset* grid = nullptr;
    std::vector<presets::SoundPadAsset*> soundPads;
    std::vector<presets::PadAsset*> fxPads;
};

// Whether sound id `id` of the standard grid is a loop (slot 5 of each channel: one-shot),
// as in the engine tests' fixtures.
bool IsLoopId(int id);

}  // namespace presetstest
