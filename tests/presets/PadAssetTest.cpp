// Pads: touches forwarded to the engine, the one-shot pad's held look, view building, the
// colour hooks, the progress bar's image lookup, and several pointers at once.
#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "Fixtures.h"
#include "PadGridFixture.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "engine/SoundEngineController.h"
#include "presets/LoopPadAsset.h"
#include "presets/OneshotPadAsset.h"
#include "presets/SliderWithRefs.h"
#include "scene/ComponentRegistry.h"
#include "scene/SceneManager.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace presetstest {
namespace {

using core::LogLevel;

scene::PointerEvent Pointer(int id) {
    scene::PointerEvent e;
    e.pointerId = id;
    return e;
}

// Tests that listen to the output or follow loop states start from BuildWithReadyEngine. The
// others make an engine without loading samples, or none at all, because they need pads that are
// still in the loading look or do not depend on sound.
class PadAssetTest : public PadGridTest {
  protected:
    // A grid under a screen whose engine has loaded every sample and is ready to play.
    void BuildWithReadyEngine() {
        h.MakeEngine(enginetest::kX, enginetest::kY, enginetest::kBpm);
        Build();
        host->engine = &h.Engine();
        grid->SetSoundEngineController(&h.Engine());
        // One sample is queued for each of the 48 sound pads, with the type that belongs to its
        // id. Being ready comes some time after the last request, hence the wait.
        for (int id = 0; id < 48; ++id)
            h.Engine().LoadNextSound(enginetest::SampleFor(id), id, enginetest::TypeOf(id));
        ASSERT_TRUE(h.WaitUntil([&] { return h.Engine().IsReadyToPlay(); }));
    }
    enginetest::EngineHarness h;
};

// A loop pad acts on the press alone. The release belongs to the pad, so it is reported as used,
// but it must not reach the engine: a loop toggles on each press, and a second call on lifting
// would stop it again at once.
TEST_F(PadAssetTest, TouchingLoopPadSevenPressesLoopSevenAndLiftingDoesNothing) {
    BuildWithReadyEngine();
    auto* pad = dynamic_cast<presets::LoopPadAsset*>(SoundPad(7));
    ASSERT_NE(pad, nullptr);
    ASSERT_EQ(h.Engine().GetLoopStateOf(7), engine::LoopState::STOPPED);
    grid->SetInactiveAll();

    core::LogCapture log;
    EXPECT_TRUE(pad->HandlesPointer());
    EXPECT_TRUE(pad->OnPointerDown(Pointer(1)));
    EXPECT_EQ(log.Count(LogLevel::Info, "sound pad asset click: 7"), 1);
    // Checks only that the loop has left STOPPED, not which state it has entered.
    EXPECT_NE(h.Engine().GetLoopStateOf(7), engine::LoopState::STOPPED);
    EXPECT_TRUE(ShowsLook(*pad, Look::Inactive));  // the screen paints loop pads
    EXPECT_FALSE(pad->OnDrag(Pointer(1)));

    // Kept from just before the release, so that the comparison shows the release changed nothing.
    const auto state = h.Engine().GetLoopStateOf(7);
    log.Clear();
    EXPECT_TRUE(pad->OnPointerUp(Pointer(1)));
    // The log was cleared after the press, so a click written on lifting would show here.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(h.Engine().GetLoopStateOf(7), state);
    EXPECT_TRUE(ShowsLook(*pad, Look::Inactive));

    // A second touch stops it again (the loop toggles in the engine).
    h.Frames(5);
    pad->OnPointerDown(Pointer(2));
    pad->OnPointerUp(Pointer(2));
    h.Frames(5);
    EXPECT_EQ(h.Engine().GetLoopStateOf(7), engine::LoopState::STOPPED);
}

// The engine exists but is given no samples, so it never becomes ready. The held look belongs to
// the pad and must work anyway, while the output stays silent.
TEST_F(PadAssetTest, OneshotBeforeTheEngineIsReadyLightsWhileHeldAndPlaysNothing) {
    h.MakeEngine(enginetest::kX, enginetest::kY, enginetest::kBpm);
    Build();
    host->engine = &h.Engine();
    grid->SetSoundEngineController(&h.Engine());
    auto* pad = SoundPad(5);
    ASSERT_NE(dynamic_cast<presets::OneshotPadAsset*>(pad), nullptr);
    ASSERT_TRUE(ShowsLook(*pad, Look::Loading));

    core::LogCapture log;
    pad->OnPointerDown(Pointer(1));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "sound pad asset click: 5"));
    EXPECT_TRUE(ShowsLook(*pad, Look::Active));
    // Thirty frames without an event show that the look lasts as long as the hold and does not
    // time out.
    h.Frames(30);
    EXPECT_TRUE(ShowsLook(*pad, Look::Active));
    pad->OnPointerUp(Pointer(1));
    EXPECT_TRUE(ShowsLook(*pad, Look::Inactive));
    h.Frames(10);
    // An exact comparison works because the level is 0 only if every sample in the output is 0.
    EXPECT_EQ(enginetest::Rms(h.Output(), 0, h.OutputFrames()), 0.0f);
}

TEST_F(PadAssetTest, OneshotOnAReadyEnginePlaysItsSound) {
    BuildWithReadyEngine();
    auto* pad = SoundPad(11);
    ASSERT_NE(dynamic_cast<presets::OneshotPadAsset*>(pad), nullptr);
    // Marks the end of the output so far, so that only sound made after the press is measured. The
    // level is taken at the tone of sample 11, so the sound of another sample would not pass for
    // it.
    const size_t from = h.OutputFrames();
    pad->OnPointerDown(Pointer(1));
    h.Frames(12);
    EXPECT_TRUE(ShowsLook(*pad, Look::Active));
    pad->OnPointerUp(Pointer(1));
    EXPECT_GT(
        enginetest::ToneLevel(h.Output(), from, h.OutputFrames() - from, enginetest::ToneOf(11)),
        0.05f);
}

// Pads glow over the waiting and loading looks: a waiting pad on the beat, a loading pad
// when tapped while its sample still opens. The glow fades back to the look on the frame
// clock; any other look neither glows nor keeps a glow that was running.
TEST_F(PadAssetTest, PulsesFadeBackToTheirLookAndOnlyTheWaitingAndLoadingLooksPulse) {
    h.MakeEngine(enginetest::kX, enginetest::kY, enginetest::kBpm);
    Build();
    host->engine = &h.Engine();
    grid->SetSoundEngineController(&h.Engine());
    // Each step runs the engine's frame and then the scene's update, since the glow fades in the
    // pads and not in the engine.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            h.Frame();
            scene::SceneManager::Instance().UpdateAll();
        }
    };
    // The number of clock steps in one pulse. The cast drops a fraction of a step, so one of the
    // two extra frames makes up for that and the other is a margin.
    const int fadeFrames = static_cast<int>(presets::PadAsset::kPulseSeconds /
                                            core::FrameClock::Instance().VirtualStep()) +
                           2;

    // One row for each look: the setter that paints it, the look it must show, and whether Pulse
    // may glow over it. The setter is a pointer to a member function, which is why it is called as
    // (pad->*c.paint)().
    struct Case {
        const char* name;
        void (presets::PadAsset::*paint)();
        Look look;
        bool pulses;
    };
    const Case cases[] = {
        {"waiting", &presets::PadAsset::SetWaiting, Look::Waiting, true},
        {"loading", &presets::PadAsset::SetLoading, Look::Loading, true},
        {"inactive", &presets::PadAsset::SetInactive, Look::Inactive, false},
        {"active", &presets::PadAsset::SetActive, Look::Active, false},
    };
    auto* pad = SoundPad(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (pad->*c.paint)();
        pad->Pulse();
        if (!c.pulses) {
            // Pulse on such a look must do nothing at all, so there is no fade to wait for and the
            // case ends here.
            EXPECT_EQ(pad->PulseLevel(), 0.0f);
            EXPECT_TRUE(ShowsLook(*pad, c.look));
            continue;
        }
        EXPECT_FLOAT_EQ(pad->PulseLevel(), 1.0f);
        // Right after Pulse the colours no longer match the plain look, although no frame has run
        // yet.
        EXPECT_FALSE(ShowsLook(*pad, c.look)) << "the glow shows at once";
        EXPECT_GT(pad->Object()->Rect().localScale.x, 1.0f);
        frames(fadeFrames / 2);
        const float halfway = pad->PulseLevel();
        EXPECT_GT(halfway, 0.0f);
        EXPECT_LT(halfway, 1.0f);
        // Together with the first half this runs about one and a half pulses, so the level must
        // have reached exactly 0, with colour and scale back to normal.
        frames(fadeFrames);
        EXPECT_EQ(pad->PulseLevel(), 0.0f);
        EXPECT_TRUE(ShowsLook(*pad, c.look));
        EXPECT_FLOAT_EQ(pad->Object()->Rect().localScale.x, 1.0f);
        // Another look painted mid-glow ends it.
        pad->Pulse();
        // No frame runs between this call and the checks, so painting the look must itself clear
        // the level and reset the scale.
        pad->SetActive();
        EXPECT_EQ(pad->PulseLevel(), 0.0f);
        EXPECT_TRUE(ShowsLook(*pad, Look::Active));
        EXPECT_FLOAT_EQ(pad->Object()->Rect().localScale.x, 1.0f);
    }
}

// A tap on a pad that cannot play yet is answered by a glow. Build leaves the pads in the loading
// look and no sample is loaded here, so the first tap finds the pad still loading.
TEST_F(PadAssetTest, ATapOnAPadWhoseSampleStillLoadsPulsesIt) {
    h.MakeEngine(enginetest::kX, enginetest::kY, enginetest::kBpm);
    Build();
    host->engine = &h.Engine();
    grid->SetSoundEngineController(&h.Engine());
    auto* pad = dynamic_cast<presets::LoopPadAsset*>(SoundPad(7));
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(ShowsLook(*pad, Look::Loading));
    EXPECT_EQ(pad->PulseLevel(), 0.0f);
    pad->OnPointerDown(Pointer(1));
    EXPECT_GT(pad->PulseLevel(), 0.0f);
    // The look is asked for by name here, because the running glow changes the colours that
    // ShowsLook would compare.
    EXPECT_EQ(pad->CurrentLook(), presets::Colors::Look::Loading);
    pad->OnPointerUp(Pointer(1));
    // A pad that shows another look answers a tap with no glow.
    grid->SetInactiveAll();
    pad->OnPointerDown(Pointer(2));
    EXPECT_EQ(pad->PulseLevel(), 0.0f);
}

// Covers a one-shot pad (5) and a loop pad (7). Neither may leave the loading look, not even the
// one-shot, which otherwise lights up while held.
TEST_F(PadAssetTest, TouchWithoutAnEngineLogsAndHasNoFurtherEffect) {
    GridOptions o;
    o.withHost = false;
    Build(o);
    for (int id : {5, 7}) {
        SCOPED_TRACE(id);
        auto* pad = SoundPad(id);
        // A new capture for each pad, so the count of one error is for this pad only.
        core::LogCapture log;
        EXPECT_TRUE(pad->OnPointerDown(Pointer(1)));
        EXPECT_EQ(log.Count(LogLevel::Error, "SoundEngineController is null"), 1);
        EXPECT_TRUE(ShowsLook(*pad, Look::Loading));
        pad->OnPointerUp(Pointer(1));
    }
}

TEST_F(PadAssetTest, BuildViewResetsTheProgressBarAndTheLabel) {
    Build();
    for (presets::PadAsset* pad : {static_cast<presets::PadAsset*>(SoundPad(0)), FxPad(3)}) {
        SCOPED_TRACE(pad->Name());
        // The slider, label and depth are first moved away from their reset values, so that the
        // checks cannot pass on leftovers. Text is the source and TextView the label on screen:
        // BuildView copies the first into the second.
        pad->Slider->SetValue(0.75f);
        pad->TextView->SetText("something else");
        pad->Text = "Fresh";
        pad->Object()->Rect().z = 7;
        pad->BuildView();
        EXPECT_EQ(pad->Slider->Value(), 0);
        EXPECT_EQ(pad->TextView->GetText(), "Fresh");
        EXPECT_EQ(pad->Object()->Rect().z, 0);
        EXPECT_EQ(pad->GetPresetAsset(), grid);
    }
}

TEST_F(PadAssetTest, PresetAssetPropertyBuildsTheViewWhenUnknown) {
    Build();
    auto* pad = SoundPad(2);
    // With both the grid and the label forgotten, the getter has to find the grid again, and
    // building the view on the way also restores the label.
    pad->SetPresetAsset(nullptr);
    pad->TextView = nullptr;
    EXPECT_EQ(pad->GetPresetAsset(), grid);
    EXPECT_TRUE(pad->TextView);
}

// Editing a colour repaints pads in the look that colour belongs to, so the edit can be seen at
// once. How far it reaches depends on the look: active and waiting colours repaint only the edited
// pad, loading colours every sound pad, and inactive colours the effect pads as well.
TEST_F(PadAssetTest, ColourEditsRepaintTheirLook) {
    Build();
    auto* target = SoundPad(3);
    auto* colors = target->colors.Get();
    ASSERT_NE(colors, nullptr);
    struct Case {
        scene::Color presets::Colors::*field;
        Look look;
        bool wholeGrid;   // every pad of the grid (sound pads only for loading)
        bool effectPads;  // effect pads repainted too
    };
    const scene::Color edited{0.9f, 0.8f, 0.7f, 1};
    for (const Case& c :
         {Case{&presets::Colors::PadLoadingColor, Look::Loading, true, false},
          Case{&presets::Colors::TextLoadingColor, Look::Loading, true, false},
          Case{&presets::Colors::PadActiveColor, Look::Active, false, false},
          Case{&presets::Colors::SliderWaitingFillColor, Look::Waiting, false, false},
          Case{&presets::Colors::PadInactiveColor, Look::Inactive, true, true}}) {
        SCOPED_TRACE(static_cast<int>(c.look));
        // Start from a look that differs from every edited one.
        const Look other = c.look == Look::Waiting ? Look::Active : Look::Waiting;
        // All pads, effect pads included, are put into one other look first, so a pad that should
        // not be repainted can be recognised by still showing it.
        if (other == Look::Active)
            grid->SetActiveAll();
        else
            grid->SetWaitingAll();
        colors->Set(c.field, edited);
        EXPECT_EQ(colors->*(c.field), edited);
        EXPECT_TRUE(ShowsLook(*target, c.look));
        // Pad 3 was checked just above; the other 47 must show either the edited look or the one
        // they started from.
        for (int id = 0; id < 48; ++id) {
            if (id != 3) {
                EXPECT_TRUE(ShowsLook(*SoundPad(id), c.wholeGrid ? c.look : other)) << id;
            }
        }
        for (int n = 0; n < 16; ++n)
            EXPECT_TRUE(ShowsLook(*FxPad(n), c.effectPads ? c.look : other)) << n;
    }
    // The hooks are callable by name (authored listener lists, authoring buttons).
    grid->SetInactiveAll();
    // The hook is found by its name as a string and gets its arguments as JSON, so renaming it in
    // the code alone would break lists that name it.
    scene::ComponentRegistry::Instance().Invoke(*colors, "OnValueChangedActive",
                                                nlohmann::json::array({"#000000", "#FFFFFF"}));
    EXPECT_TRUE(ShowsLook(*target, Look::Active));
    EXPECT_TRUE(ShowsLook(*SoundPad(4), Look::Inactive));
    scene::ComponentRegistry::Instance().Invoke(
        *colors, "SetColor", nlohmann::json::array({"PadLoadingColor", "#112233"}));
    EXPECT_TRUE(ShowsLook(*SoundPad(4), Look::Loading));
    // The misspelt name is deliberate: for a name that is no field, Set returns false.
    EXPECT_FALSE(colors->Set("PadLoadingColr", edited));
}

// The bar looks its images up by child name and keeps what it found. A kept image stays in use
// until it is destroyed, after which the next call searches the children again.
TEST_F(PadAssetTest, ProgressBarFindsItsImagesOnceAndAgainWhenDestroyed) {
    Build();
    presets::SliderWithRefs* bar = SoundPad(0)->Slider.Get();
    ASSERT_NE(bar, nullptr);
    ui::Image* background = bar->Background();
    ui::Image* fill = bar->Fill();
    ASSERT_TRUE(background && fill);
    EXPECT_EQ(background->Object()->Name(), "Background");
    EXPECT_EQ(fill->Object()->Name(), "Fill");
    EXPECT_NE(background, fill);

    // A set image is kept even though it is not a child.
    auto* elsewhere = scene::SceneObject::Create("Elsewhere", screen)->AddComponent<ui::Image>();
    bar->SetFill(elsewhere);
    EXPECT_EQ(bar->Fill(), elsewhere);

    // Destroyed: found again among the children.
    elsewhere->Object()->Destroy();
    // Destroy only queues the object, so the queue must run before the bar can notice that its
    // image is gone.
    scene::SceneManager::Instance().ProcessDestroyQueue();
    EXPECT_EQ(bar->Fill(), fill);
    background->Object()->Destroy();
    // The replacement is added while the old image still waits in the queue. Once the queue has
    // run, it is the only child with that name, so the new search must find it.
    auto* replacement = scene::SceneObject::Create("Background", bar->Object());
    auto* image = replacement->AddComponent<ui::Image>();
    scene::SceneManager::Instance().ProcessDestroyQueue();
    EXPECT_EQ(bar->Background(), image);
}

// A pad keeps track of the pointers that hold it, so a release counts only for a pointer that went
// down on this pad, and the look changes back with the last one.
TEST_F(PadAssetTest, EachPointerHoldsThePadOnItsOwn) {
    BuildWithReadyEngine();
    auto* a = SoundPad(5);
    auto* b = SoundPad(11);
    grid->SetInactiveAll();
    core::LogCapture log;
    // Two fingers on two pads at once.
    a->OnPointerDown(Pointer(1));
    b->OnPointerDown(Pointer(2));
    EXPECT_TRUE(ShowsLook(*a, Look::Active));
    EXPECT_TRUE(ShowsLook(*b, Look::Active));
    // Pointer 2 holds the other pad, so this release is refused and leaves pad 5 lit.
    EXPECT_FALSE(a->OnPointerUp(Pointer(2)));  // not a's finger
    a->OnPointerUp(Pointer(1));
    EXPECT_TRUE(ShowsLook(*a, Look::Inactive));
    EXPECT_TRUE(ShowsLook(*b, Look::Active));
    // A second finger on a held pad strikes again; the pad lets go with the last finger.
    b->OnPointerDown(Pointer(3));
    // Two clicks, since each finger strikes the sound; repeated presses from a held key count
    // once.
    EXPECT_EQ(log.Count(LogLevel::Info, "sound pad asset click: 11"), 2);
    b->OnPointerUp(Pointer(2));
    EXPECT_TRUE(ShowsLook(*b, Look::Active));
    EXPECT_TRUE(b->IsHeld());
    b->OnPointerUp(Pointer(3));
    EXPECT_TRUE(ShowsLook(*b, Look::Inactive));
    EXPECT_FALSE(b->IsHeld());
}

TEST_F(PadAssetTest, HidingAHeldPadLetsGo) {
    BuildWithReadyEngine();
    auto* pad = SoundPad(5);
    pad->OnPointerDown(Pointer(1));
    ASSERT_TRUE(ShowsLook(*pad, Look::Active));
    // Hiding ends the hold at once, with no release event and no frame in between. Otherwise the
    // pad would come back lit, held by a finger that has long been lifted.
    pad->Object()->SetActive(false);
    EXPECT_FALSE(pad->IsHeld());
    EXPECT_TRUE(ShowsLook(*pad, Look::Inactive));
    // Pointer 1 was forgotten when the pad was hidden, so its release no longer matches a hold.
    EXPECT_FALSE(pad->OnPointerUp(Pointer(1)));  // a late release is not used
}

}  // namespace
}  // namespace presetstest
