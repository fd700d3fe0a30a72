// The launchpad screen on the real MainScene: start-up, pad looks from the engine's events,
// meters, progress bars, the beat lamp, the effect switch and keyboard play.

#include <gtest/gtest.h>

#include "ScreensFixture.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "engine/SoundEngineController.h"
#include "gfx/Color.h"
#include "presets/Colors.h"
#include "presets/FxPadAsset.h"
#include "presets/GridLayoutMerger.h"
#include "presets/KeyboardMap.h"
#include "presets/LoopPadAsset.h"
#include "presets/PresetAsset.h"
#include "presets/SliderWithRefs.h"
#include "scene/SceneManager.h"
#include "screens/LaunchpadController.h"
#include "screens/MainSceneController.h"
#include "settings/CommonTools.h"
#include "ui/ColorConvert.h"
#include "ui/GridLayout.h"
#include "ui/Image.h"
#include "ui/Input.h"
#include "ui/Slider.h"
#include "ui/Text.h"
#include "ui/Toggle.h"
#include "ui/Viewport.h"

namespace screenstest {
namespace {

using engine::LoopState;
using engine::SoundEngineController;

// Compares the two colour types channel by channel, alpha included, with a tolerance of 0.001.
// That absorbs float rounding but is finer than one step of an 8-bit channel, about 0.004.
bool Same(const gfx::Color& a, const scene::Color& b) {
    auto near = [](float x, float y) { return std::abs(x - y) < 1e-3f; };
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}

// Reads the colour that is on the pad's background image, not the palette entry it was meant to
// take, so the tests see the result of painting.
gfx::Color PadColor(presets::PadAsset* pad) {
    return pad->PadBackgroundImage->GetColor();
}

// Sums the absolute differences of red, green and blue and leaves alpha out. With channels from 0
// to 1 the result runs from 0 for equal colours to 3 for black against white.
float Distance(const gfx::Color& a, const gfx::Color& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Frames for a pad's pulse to fade out completely, in virtual time.
int PulseFrames() {
    // The cast drops a partial frame, and the added 2 makes up for it with one to spare. A pulse
    // of 0.25 s at a step of 0.02 s would be 12.5 frames, cut to 12, giving 14.
    return static_cast<int>(presets::PadAsset::kPulseSeconds /
                            core::FrameClock::Instance().VirtualStep()) +
           2;
}

constexpr const char* kReadyStatus = "MainScene/Launchpad/Transport/RecordSlot/Status/Ready";

// Starts each test with a 95 BPM kit opened in the main scene. The tests then either raise the
// engine's events by hand, to check the painting alone, or press loops and step frames until the
// engine itself reaches a state.
class LaunchpadTest : public ScreensFixture {
  protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        AddLocalPreset("t", "Test Kit", 95, StandardGrid());
        Publish("t");
        OpenMainSceneWith("t");
    }
    // Looks the engine up on each call and dereferences it unchecked, so it may be used only after
    // SetUp has opened the kit.
    SoundEngineController& Engine() { return *Launchpad()->GetSoundEngineController(); }
};

TEST_F(LaunchpadTest, StartUpBuildsTheInstrument) {
    screens::LaunchpadController* lp = Launchpad();
    // The 48 sound pads are 8 channels of 6, which is why the engine is expected to report 8
    // channels below.
    EXPECT_EQ(lp->SoundPads().size(), 48u);
    EXPECT_EQ(lp->Pads().size(), 48u);  // effect pads start hidden
    EXPECT_EQ(Engine().Bpm(), 95);
    EXPECT_EQ(Engine().GetChannelsNumber(), 8);
    EXPECT_EQ(Get<ui::Text>("MainScene/Launchpad/TopBar/Tempo/Bpm")->GetText(), "bpm 95");
    EXPECT_EQ(Get<ui::Text>("MainScene/Launchpad/TopBar/PresetName")->GetText(), "Test Kit");
    // The grid fills its holder and every sample arrived, in sound id order.
    scene::SceneObject* grid = lp->GetPresetAsset()->Object();
    EXPECT_EQ(grid->Parent(), Find("MainScene/Launchpad/PadsPanel"));
    // An anchor at the holder's far edge together with no extra width makes the grid's right side
    // follow its holder.
    EXPECT_EQ(grid->Rect().anchorMax.x, 1);
    EXPECT_EQ(grid->Rect().sizeDelta.x, 0);
    for (int i = 0; i < 48; ++i) {
        // This one is an ASSERT, so the first sample that did not arrive ends the test and names
        // its index.
        ASSERT_NE(lp->LoadedData()[i], nullptr) << i;
        EXPECT_EQ(lp->SoundPads()[i]->SoundId(), i);
        EXPECT_TRUE(
            Same(PadColor(lp->SoundPads()[i]), lp->SoundPads()[i]->colors->PadInactiveColor))
            << "pad " << i << " is not painted ready";
    }
    // Ids 0 and 4 lie in the same column of six, yet only the first is a loop pad; the cast
    // returns null for the other.
    EXPECT_NE(dynamic_cast<presets::LoopPadAsset*>(lp->SoundPads()[0]), nullptr);
    EXPECT_EQ(dynamic_cast<presets::LoopPadAsset*>(lp->SoundPads()[4]), nullptr);
    // Each sound pad shows its key.
    auto* hint = lp->SoundPads()[7]->Object()->FindChild("KeyHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->GetComponent<ui::Text>()->GetText(), presets::KeyForSoundId(7));
}

// Raises the engine's events directly, with no loop running, so the pad's state, colour and place
// in the playing list depend on the table of steps alone.
TEST_F(LaunchpadTest, PadsArePaintedFromLoopEvents) {
    screens::LaunchpadController* lp = Launchpad();
    auto* pad = dynamic_cast<presets::LoopPadAsset*>(lp->SoundPads()[3]);
    ASSERT_NE(pad, nullptr);
    struct Step {
        // Each step holds the state to raise, the palette member expected as the pad's colour, and
        // the size of the playing list afterwards. The member pointer lets the check read the
        // colour from the pad's own palette.
        LoopState state;
        scene::Color presets::Colors::*look;
        size_t listed;
    };
    // The list is not a set: a second PLAYING in a row lists the same pad again, and each STOPPED
    // takes one entry out. The sizes therefore go 1, 0, 1, 2, 1, 0, with WAITING also removing the
    // entry.
    const Step steps[] = {
        {LoopState::PLAYING, &presets::Colors::PadActiveColor, 1},
        {LoopState::WAITING, &presets::Colors::PadWaitingColor, 0},
        {LoopState::PLAYING, &presets::Colors::PadActiveColor, 1},
        {LoopState::PLAYING, &presets::Colors::PadActiveColor, 2},
        {LoopState::STOPPED, &presets::Colors::PadInactiveColor, 1},
        {LoopState::STOPPED, &presets::Colors::PadInactiveColor, 0},
    };
    for (const Step& s : steps) {
        Engine().OnLoopStateChanged.Raise(3, s.state);
        EXPECT_EQ(pad->LoopState, s.state);
        // A pad that starts waiting pulses once at once; the look is what it settles on.
        Frames(PulseFrames());
        EXPECT_TRUE(Same(PadColor(pad), (*pad->colors).*(s.look)));
        EXPECT_EQ(lp->PlayingLoopPads().size(), s.listed);
    }
    // No frames pass between these events and their checks, so the loading and ready looks have to
    // be painted inside the event handler.
    Engine().OnPadStateChanged.Raise(3, engine::PadState::LOADING);
    EXPECT_TRUE(Same(PadColor(pad), pad->colors->PadLoadingColor));
    Engine().OnPadStateChanged.Raise(3, engine::PadState::READY);
    EXPECT_TRUE(Same(PadColor(pad), pad->colors->PadInactiveColor));
}

// Queues a second loop behind a running one and samples the waiting pad frame by frame, keeping
// its look on each new beat and on the frame just before it. The glow is measured as distance to
// the active colour, so a smaller number means a brighter pad.
TEST_F(LaunchpadTest, AWaitingPadPulsesOnEachBeatStrongerTowardsItsStart) {
    screens::LaunchpadController* lp = Launchpad();
    auto& engine = Engine();
    auto* pad = dynamic_cast<presets::LoopPadAsset*>(lp->SoundPads()[3]);
    ASSERT_NE(pad, nullptr);
    // A kit's waiting and active looks: the hue at 60 % and in full.
    pad->colors->PadWaitingColor = {0.6f, 0.18f, 0.22f, 1};
    pad->colors->PadActiveColor = {1, 0.3f, 0.37f, 1};
    engine.PressLoop(0);
    // Pressed on beat 1, the loop waits through beats 2 and 3 and starts on the next bar.
    ASSERT_TRUE(FramesUntil([&] { return lp->ClockBeat() == 1; }, 120));
    // The beat is waited for first because the expected pulses depend on when the press falls.
    // Beats count from 0 here, so after a press on beat 1 only beats 2 and 3 remain in the
    // four-beat bar.
    engine.PressLoop(3);
    ASSERT_EQ(pad->LoopState, LoopState::WAITING);
    EXPECT_GT(pad->PulseLevel(), 0.0f) << "the press is seen at once";
    // How far the pad's colour is from its active look: the glow goes toward it (with a
    // kit's colours, toward the full hue).
    const gfx::Color active = ui::ToGfx(pad->colors->PadActiveColor);
    // With the two colours set above this is 0.4 + 0.12 + 0.15 = 0.67. The check after it keeps
    // the test meaningful: with nearly equal colours a glow could not be told from rest.
    const float resting = Distance(ui::ToGfx(pad->colors->PadWaitingColor), active);
    ASSERT_GT(resting, 0.2f);

    // One record for each beat that arrives while the pad waits: colour distance and scale on the
    // beat's first frame, and the same two values from the frame before.
    struct Seen {
        int beat;
        float atBeat, scaleAtBeat, before, scaleBefore;
    };
    std::vector<Seen> seen;
    int beat = lp->ClockBeat();
    float previous = 0, previousScale = 0;
    // The limit of 240 frames only keeps a loop that never starts from hanging the test; the state
    // check after the loop then reports it.
    for (int f = 0; f < 240 && pad->LoopState == LoopState::WAITING; ++f) {
        Frame();
        // The state can change inside Frame, so it is checked again before sampling. Otherwise the
        // frame on which the loop starts could be recorded as a third beat, already in the active
        // look.
        if (pad->LoopState != LoopState::WAITING)
            break;
        const float now = Distance(PadColor(pad), active);
        const float scale = pad->Object()->Rect().localScale.x;
        if (lp->ClockBeat() != beat) {
            beat = lp->ClockBeat();
            seen.push_back({beat, now, scale, previous, previousScale});
        }
        // The previous values are updated after the beat check, so a record made on this frame
        // still holds the frame before it.
        previous = now;
        previousScale = scale;
    }
    ASSERT_EQ(pad->LoopState, LoopState::PLAYING);
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.beat);
        // Between beats the pad rests in its waiting look; on the beat it glows and swells.
        EXPECT_NEAR(s.before, resting, 1e-3f);
        EXPECT_FLOAT_EQ(s.scaleBefore, 1.0f);
        EXPECT_LT(s.atBeat, resting * 0.8f);
        EXPECT_GT(s.scaleAtBeat, 1.0f);
    }
    EXPECT_EQ(seen[0].beat, 2);
    EXPECT_EQ(seen[1].beat, 3);
    // Both distances are already below 0.8 of the resting one; this compares them with each other,
    // and the smaller one is the stronger glow.
    EXPECT_LT(seen[1].atBeat, seen[0].atBeat) << "the last beat before the start glows most";
    // Playing: the active look, at rest.
    Frames(PulseFrames());
    EXPECT_TRUE(Same(PadColor(pad), pad->colors->PadActiveColor));
    EXPECT_FLOAT_EQ(pad->Object()->Rect().localScale.x, 1.0f);
}

// Follows the clock through one start, stop and restart, collecting the texts it shows, and checks
// that the kit's name makes room for it and then returns to its old place.
TEST_F(LaunchpadTest, StatusLineNamesTheKitAndCountsBarsAndBeatsWhileLoopsRun) {
    screens::LaunchpadController* lp = Launchpad();
    auto* clock = Get<ui::Text>(std::string(kReadyStatus) + "/Clock");
    auto* kit = Get<ui::Text>(std::string(kReadyStatus) + "/Kit");
    Frame();
    EXPECT_TRUE(Find(kReadyStatus)->ActiveInHierarchy());
    EXPECT_EQ(kit->GetText(), "Test Kit");
    EXPECT_FALSE(clock->Object()->ActiveSelf()) << "no clock while nothing plays";
    // Kept from before the first press, so the stopped layout can be compared with exactly this
    // position at the end.
    const float kitLeftStopped = kit->Object()->Rect().OffsetMin().x;

    Engine().PressLoop(0);
    std::vector<std::string> shown;
    // Ends at six different texts or after 360 frames. At 95 BPM a beat lasts about 0.63 s, so the
    // sixth text is due roughly 3.2 s after the first.
    for (int f = 0; f < 60 * 6 && shown.size() < 6; ++f) {
        Frame();
        // A text is added only when it differs from the last one, so the many frames of one beat
        // give one entry, while a skipped or repeated beat would still show in the list.
        if (clock->Object()->ActiveSelf() && (shown.empty() || shown.back() != clock->GetText()))
            shown.push_back(clock->GetText());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"1.1", "1.2", "1.3", "1.4", "2.1", "2.2"}));
    EXPECT_EQ(kit->GetText(), "Test Kit");
    // The allowance of one unit lets the name start right at the clock's edge without failing on
    // rounding.
    EXPECT_GT(kit->Object()->Rect().OffsetMin().x, clock->Object()->Rect().OffsetMax().x - 1)
        << "the name moves after the clock";

    // Every loop stopped: the clock goes and the name takes its place again.
    Engine().PressLoop(0);
    ASSERT_TRUE(FramesUntil([&] { return !clock->Object()->ActiveSelf(); }, 30));
    EXPECT_FLOAT_EQ(kit->Object()->Rect().OffsetMin().x, kitLeftStopped);
    EXPECT_EQ(lp->ClockBar(), 0);
    // Started again, it counts from the first bar.
    Engine().PressLoop(0);
    ASSERT_TRUE(FramesUntil([&] { return clock->Object()->ActiveSelf(); }, 30));
    EXPECT_EQ(clock->GetText(), "1.1");
}

// Runs one loop and leaves another pad alone: the bar of a listed pad copies the engine's loop
// position, while the bar of the unlisted pad stays at zero.
TEST_F(LaunchpadTest, OnlyListedPadsShowTheirProgress) {
    screens::LaunchpadController* lp = Launchpad();
    presets::SoundPadAsset* first = lp->SoundPads()[0];
    presets::SoundPadAsset* other = lp->SoundPads()[6];
    Engine().PressLoop(0);
    ASSERT_TRUE(FramesUntil([&] { return lp->PlayingLoopPads().size() == 1; }, 120));
    Frames(40);
    float shown = first->Slider->Value();
    EXPECT_GT(shown, 0.0f);
    EXPECT_NEAR(shown, SoundEngineController::LOOP_POS[0], 1e-6);
    EXPECT_EQ(other->Slider->Value(), 0.0f);
    // Stopped: no longer listed, and the bar is empty again.
    Engine().PressLoop(0);
    // Leaving the list has to empty the bar as well, since a pad that is no longer listed gets no
    // further updates that could correct it. The ten frames further down check that nothing fills
    // it again.
    ASSERT_TRUE(FramesUntil([&] { return lp->PlayingLoopPads().empty(); }, 120));
    EXPECT_EQ(first->Slider->Value(), 0.0f);
    Frames(10);
    EXPECT_EQ(first->Slider->Value(), 0.0f);
}

// The strips under the grid (meters, volume and filter sliders) sit on the pad columns'
// centres and the grid has equal margins, in window pixels at both window sizes.
TEST_F(LaunchpadTest, StripsSitOnThePadColumnsAndTheGridHasEqualMargins) {
    screens::LaunchpadController* lp = Launchpad();
    // Cells sized as the kits' grids size them: 16 units between cells.
    scene::SceneObject* grid = lp->GetPresetAsset()->Object();
    // The spacing is set on both the layout and the merger before Merge runs, so the cells are
    // computed with the same 16 units that separate them.
    grid->GetComponent<ui::GridLayout>()->spacing = {16, 16};
    auto* merger = grid->AddComponent<presets::GridLayoutMerger>();
    merger->spacing = 16;
    merger->Merge();
    struct Size {
        int w, h;
    };
    // Both sizes have the same 9:16 shape, the second at twice the scale, so a strip placed by a
    // fixed pixel offset would drift in one of them.
    for (Size size : {Size{540, 960}, Size{1080, 1920}}) {
        SCOPED_TRACE(size.w);
        ui::Viewport::SetWindowSize(size.w, size.h);
        auto pixels = [](scene::SceneObject* o) {
            // The bounds are in canvas units; converting them first makes the tolerances below
            // window pixels at either size.
            const scene::Rect r = o->Rect().CanvasRectBounds();
            return ui::Viewport::ToPixels(r.x, r.y, r.width, r.height);
        };
        auto centre = [&](scene::SceneObject* o) {
            const gfx::RectF p = pixels(o);
            return p.x + p.w / 2;
        };
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(k);
            // Column k holds sound ids 6k .. 6k + 5.
            const float column = centre(lp->SoundPads()[6 * k]->Object());
            // The first and last pads of a column must share a centre before that centre can stand
            // for the column. For k = 7 these are ids 42 and 47.
            EXPECT_NEAR(centre(lp->SoundPads()[6 * k + 5]->Object()), column, 0.01f);
            const std::string n = std::to_string(k);
            EXPECT_NEAR(centre(Find("MainScene/Launchpad/Meters/Meter " + n)), column, 0.5f);
            EXPECT_NEAR(centre(Find("MainScene/Launchpad/Panels/VolumeMixer/Slider " + n)), column,
                        0.5f);
            EXPECT_NEAR(centre(Find("MainScene/Launchpad/Panels/FilterMixer/Slider " + n)), column,
                        0.5f);
        }
        const gfx::RectF first = pixels(lp->SoundPads()[0]->Object());
        const gfx::RectF last = pixels(lp->SoundPads()[47]->Object());
        const gfx::RectF canvas = ui::Viewport::CanvasPixels();
        // The left side is the gap before the first pad, the right side the gap after the last. In
        // a canvas from 0 to 540, a first pad at 12 and a last pad ending at 528 give 12 on both
        // sides.
        EXPECT_NEAR(first.x - canvas.x, canvas.x + canvas.w - (last.x + last.w), 0.5f);
        // The same margins as the panels below.
        EXPECT_NEAR(first.x, pixels(Find("MainScene/Launchpad/Panels")).x, 0.5f);
    }
    // The window size is static state that outlives the test, so it is put back. The checks above
    // are EXPECTs, which do not leave the function, so this line is reached even when one fails.
    ui::Viewport::SetWindowSize(540, 960);
}

// The kit's name never runs under the tempo pill: it shrinks, then ends with an ellipsis,
// for short and long names with two- and three-digit tempos; the tempo fits its pill.
TEST_F(LaunchpadTest, KitNameShrinksOrEndsWithAnEllipsisBeforeTheTempo) {
    auto* name = Get<ui::Text>("MainScene/Launchpad/TopBar/PresetName");
    auto* bpm = Get<ui::Text>("MainScene/Launchpad/TopBar/Tempo/Bpm");
    const scene::Rect pill = Find("MainScene/Launchpad/TopBar/Tempo")->Rect().CanvasRectBounds();
    struct Case {
        const char* name;
        bool truncated;
    };
    // Each name is tried with a short and a long tempo text. The flag says whether shrinking is
    // enough or the name also has to be cut; only the longest one is.
    for (const Case& c : {Case{"Deep House", false}, Case{"Lo-Fi Dreams", false},
                          Case{"Midnight Garage Anthems", true}}) {
        for (const char* tempo : {"bpm 90", "bpm 125"}) {
            SCOPED_TRACE(std::string(c.name) + " / " + tempo);
            name->SetText(c.name);
            bpm->SetText(tempo);
            const scene::Rect box = name->Object()->Rect().CanvasRectBounds();
            // Uses the width of the laid-out text rather than of its box, because it is the drawn
            // name that must end at least 8 units before the pill.
            EXPECT_LE(box.x + name->Layout().width, pill.x - 8);
            EXPECT_LE(name->Layout().width, box.width);
            EXPECT_EQ(name->Layout().lineCount, 1);
            EXPECT_EQ(name->IsTruncated(), c.truncated);
            const scene::Rect bpmBox = bpm->Object()->Rect().CanvasRectBounds();
            EXPECT_LE(bpm->Layout().width, bpmBox.width);
            EXPECT_LE(bpmBox.x + bpmBox.width, pill.x + pill.width);
        }
    }
}

// A meter jumps to a higher level within one frame, but on the way down keeps a tenth of its
// distance to the level each frame. The levels are written straight into the engine's shared
// array, which is why the scene's tick is switched off first.
TEST_F(LaunchpadTest, MetersRiseAtOnceAndFallByTheFactor) {
    // Without the main scene's tick the levels stay as the test sets them.
    Get<screens::MainSceneController>("MainScene")->SetEnabled(false);
    auto* meter = Get<ui::Slider>("MainScene/Launchpad/Meters/Meter 2");
    auto& levels = SoundEngineController::CHANNEL_VOL;
    levels[2] = 0.5f;
    Frame();
    EXPECT_FLOAT_EQ(meter->Value(), 0.5f);
    levels[2] = 0.0f;
    // With the level at 0 each frame leaves a tenth of the value: 0.5 becomes 0.05, then 0.005,
    // then 0.0005.
    for (float expected : {0.05f, 0.005f, 0.0005f}) {
        Frame();
        EXPECT_NEAR(meter->Value(), expected, 1e-6f);
    }
    levels[2] = 0.3f;
    Frame();
    EXPECT_FLOAT_EQ(meter->Value(), 0.3f);
    levels[2] = 0.2f;
    Frame();
    // The fall is toward the level, not toward zero: 0.2 + (0.3 - 0.2) * 0.1 = 0.21.
    EXPECT_NEAR(meter->Value(), 0.21f, 1e-6f);
}

TEST_F(LaunchpadTest, BeatLampFollowsTheBeat) {
    auto* lamp = Get<ui::Image>("MainScene/Launchpad/TopBar/Tempo/BeatLamp");
    struct Case {
        int beat;
        gfx::Color color;
    };
    // The first beat of the bar is red, the third yellow and the two between them green. A beat of
    // -1 stands for no beat and turns the lamp white.
    const Case cases[] = {{0, {1, 0, 0, 1}},
                          {1, {0, 1, 0, 1}},
                          {2, {1, 0.9215686f, 0.0156863f, 1}},
                          {3, {0, 1, 0, 1}},
                          {-1, {1, 1, 1, 1}}};
    for (const Case& c : cases) {
        Engine().OnBeat.Raise(c.beat);
        EXPECT_TRUE(Same(lamp->GetColor(), ui::ToScene(c.color))) << "beat " << c.beat;
    }
}

// Switches the effect pads on and off, first by calling the controller and then through the
// scene's toggle, and checks the whole grid against the order of its children.
TEST_F(LaunchpadTest, EffectSwitchShowsAndRestoresPads) {
    screens::LaunchpadController* lp = Launchpad();
    scene::SceneObject* grid = lp->GetPresetAsset()->Object();
    auto isFx = [](scene::SceneObject* o) {
        return o->GetComponent<presets::FxPadAsset>() != nullptr;
    };
    lp->SetFxActive(true);
    EXPECT_TRUE(lp->FxActive);
    for (size_t i = 0; i < grid->ChildCount(); ++i) {
        scene::SceneObject* pad = grid->Child(i);
        // An effect pad takes the place of the child directly before it, so a pad is covered when
        // its next sibling is an effect pad. The index test keeps the last child from looking past
        // the end.
        bool covered = i + 1 < grid->ChildCount() && isFx(grid->Child(i + 1));
        // With effects on, the effect pads and the uncovered pads are active and only the covered
        // ones are hidden. "Pad 4", which comes right before "FxPad", is one of those.
        EXPECT_EQ(pad->ActiveSelf(), isFx(pad) || !covered) << pad->Name();
    }
    lp->SetFxActive(false);
    EXPECT_FALSE(lp->FxActive);
    for (size_t i = 0; i < grid->ChildCount(); ++i)
        EXPECT_EQ(grid->Child(i)->ActiveSelf(), !isFx(grid->Child(i))) << grid->Child(i)->Name();
    // The toggle of the scene drives the same switch.
    auto* toggle = Get<ui::Toggle>("MainScene/Launchpad/Transport/FxSwitch");
    toggle->SetIsOn(true);
    EXPECT_TRUE(lp->FxActive);
    EXPECT_TRUE(grid->FindChild("FxPad")->ActiveSelf());
    EXPECT_FALSE(grid->FindChild("Pad 4")->ActiveSelf());
}

// Two pads drive the same delay unit with overlapping presses. The unit must stay on when the
// older press ends and go back to bypass only with the newer one.
TEST_F(LaunchpadTest, NewerEffectPressTakesTheEffectOver) {
    screens::LaunchpadController* lp = Launchpad();
    lp->SetFxActive(true);
    scene::SceneObject* grid = lp->GetPresetAsset()->Object();
    auto* a = grid->FindChild("FxPad")->GetComponent<presets::PadAsset>();
    auto* b = grid->FindChild("FxPad (1)")->GetComponent<presets::PadAsset>();
    // GetBypass answers through its pointer argument; true means the delay is not in the sound.
    auto delayBypassed = [&] {
        bool bypass = false;
        Engine().FxUnit(engine::FxType::Delay).GetBypass(&bypass);
        return bypass;
    };
    // The two events carry different pointer ids, 1 and 2, so the pads see two separate fingers.
    scene::PointerEvent e1{1, {0, 0}, {0, 0}, {0, 0}}, e2{2, {0, 0}, {0, 0}, {0, 0}};
    ASSERT_TRUE(delayBypassed());
    a->OnPointerDown(e1);
    Frame();
    b->OnPointerDown(e2);
    Frame();
    // The older press is released while the newer one is still held; this is the step the test
    // exists for.
    a->OnPointerUp(e1);
    Frames(2);
    EXPECT_FALSE(delayBypassed()) << "releasing the first pad stopped the newer echo";
    b->OnPointerUp(e2);
    Frames(2);
    EXPECT_TRUE(delayBypassed());
}

// Holds two keys at once to start two loops, then hides the launchpad and checks that a key no
// longer reaches its pad.
TEST_F(LaunchpadTest, KeysPlayPadsWhileTheScreenIsShown) {
    screens::LaunchpadController* lp = Launchpad();
    std::string k0 = presets::KeyForSoundId(0), k6 = presets::KeyForSoundId(6);
    ui::Input::Key(k0, true);
    ui::Input::Key(k6, true);
    Frame();
    EXPECT_TRUE(lp->SoundPads()[0]->IsHeld());
    EXPECT_TRUE(lp->SoundPads()[6]->IsHeld());
    ASSERT_TRUE(FramesUntil([&] { return lp->PlayingLoopPads().size() == 2; }, 120))
        << "two keys at once start two loops";
    ui::Input::Key(k0, false);
    ui::Input::Key(k6, false);
    Frame();
    EXPECT_FALSE(lp->SoundPads()[0]->IsHeld());
    // Hidden behind another screen the keys do nothing.
    screens::MainSceneController::Instance()->ShowScreenNamed("PresetListController");
    ui::Input::Key(presets::KeyForSoundId(12), true);
    Frame();
    EXPECT_FALSE(lp->SoundPads()[12]->IsHeld());
    // Key state is held by the static input class, so the key is let go to keep it from staying
    // down after this test.
    ui::Input::Key(presets::KeyForSoundId(12), false);
}

// Steps the tempo with the keypad and compares three things: the percentage asked for, which
// changes at once, the one in effect, which follows when the change is done, and the label.
TEST_F(LaunchpadTest, KeypadPlusAndMinusStepTheTempoAndTheLabelFollows) {
    ui::Text* label = Get<ui::Text>("MainScene/Launchpad/TopBar/Tempo/Bpm");
    auto press = [](const char* key) {
        ui::Input::Key(key, true);
        ui::Input::Key(key, false);
    };
    // Two steps up: 110 % of 95 BPM is asked for; the label shows it with the stretch's
    // progress, then the tempo alone once the loops play at it.
    press(screens::LaunchpadController::TEMPO_UP_KEY);
    press(screens::LaunchpadController::TEMPO_UP_KEY);
    EXPECT_EQ(Engine().TargetTempoPercent(), 110);
    Frame();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Two steps of 5 % on 95 BPM give 95 * 1.10 = 104.5, and the text after the space is the
    // changing progress.
    EXPECT_EQ(label->GetText().rfind("bpm 104.5 ", 0), 0u) << label->GetText();
    EXPECT_EQ(label->GetText().back(), '%');
    ASSERT_TRUE(FramesUntil([&] { return !Engine().IsChangingTempo(); }));
    Frame();
    EXPECT_EQ(Engine().TempoPercent(), 110);
    EXPECT_EQ(label->GetText(), "bpm 104.5");

    // Down to the slowest, and one step past it: the tempo stays, the label says so.
    while (Engine().GetTimingOptions().tempoPercent > engine::TimingOptions::kMinTempoPercent)
        press(screens::LaunchpadController::TEMPO_DOWN_KEY);
    EXPECT_EQ(Engine().TargetTempoPercent(), 50);
    press(screens::LaunchpadController::TEMPO_DOWN_KEY);
    EXPECT_EQ(Engine().TargetTempoPercent(), 50);
    ASSERT_TRUE(FramesUntil([&] { return !Engine().IsChangingTempo(); }));
    Frame();
    // Half of 95 is 47.5. The "min" ending comes from the extra press at the limit, which left the
    // target at 50.
    EXPECT_EQ(label->GetText(), "bpm 47.5 min");
    // The main block's minus is pad 40's key, not a tempo key.
    EXPECT_EQ(presets::SoundIdForKey("-"), 40);
}

// A grid that breaks the rules: an effect pad first, two effect pads in a row, and fewer
// samples than sound pads.
class OddGridTest : public ScreensFixture {};

// Checks the switch on a grid where pairing each effect pad with the pad before it breaks down:
// "FxLead" has none before it, and "FxC" follows another effect pad.
TEST_F(OddGridTest, LeadingEffectPadIsLeftAloneAndMisorderIsLogged) {
    std::vector<PadSpec> pads = {{"FxLead", "DistortionFxPadAsset", false},
                                 {"Pad 0", "LoopPadAsset", true},
                                 {"FxB", "FlangerFxPadAsset", false},
                                 {"FxC", "FlangerFxPadAsset", false},
                                 {"Pad 1", "LoopPadAsset", true}};
    AddLocalPreset("odd", "Odd", 120, pads);
    Publish("odd");
    core::LogCapture log;
    settings::CommonTools::SetIntent("odd");
    scene::SceneManager::Instance().OpenScene("MainScene");
    // Waits only for the grid to arrive, since the effect switch works on the grid's children and
    // plays no sound.
    ASSERT_TRUE(FramesUntil([&] { return Launchpad()->GetPresetAsset() != nullptr; }));
    scene::SceneObject* grid = Launchpad()->GetPresetAsset()->Object();
    Launchpad()->SetFxActive(true);
    EXPECT_TRUE(log.Contains(core::LogLevel::Error, "wrong fx pads order"));
    EXPECT_TRUE(grid->FindChild("FxLead")->ActiveSelf());  // activated, never switched
    // "Pad 0" is still hidden because "FxB" follows it directly, so the misplaced pads do not stop
    // the valid pair from being switched.
    EXPECT_FALSE(grid->FindChild("Pad 0")->ActiveSelf());
    Launchpad()->SetFxActive(false);
    EXPECT_TRUE(grid->FindChild("FxLead")->ActiveSelf());
    EXPECT_TRUE(grid->FindChild("Pad 0")->ActiveSelf());
    EXPECT_TRUE(grid->FindChild("Pad 1")->ActiveSelf());
}

// Offers 47 samples to a grid of 48 sound pads. The engine must log the mismatch and never report
// ready, while the launchpad stays on screen.
TEST_F(OddGridTest, GridWithTooFewSamplesLogsAndKeepsRunning) {
    AddLocalPreset("short", "Short", 120, StandardGrid(), 47);
    Publish("short");
    core::LogCapture log;
    settings::CommonTools::SetIntent("short");
    scene::SceneManager::Instance().OpenScene("MainScene");
    // Waits for the engine to exist rather than to be ready, because with this kit readiness is
    // expected never to come.
    ASSERT_TRUE(FramesUntil([&] { return Launchpad()->GetSoundEngineController() != nullptr; }));
    // These frames give loading time to finish, so the check that the engine is not ready does not
    // pass merely by coming too early.
    Frames(200);
    EXPECT_TRUE(log.Contains(core::LogLevel::Error, "wrong number of samples"));
    EXPECT_FALSE(Launchpad()->GetSoundEngineController()->IsReadyToPlay());
    EXPECT_TRUE(Find("MainScene/Launchpad")->ActiveInHierarchy());
}

}  // namespace
}  // namespace screenstest
