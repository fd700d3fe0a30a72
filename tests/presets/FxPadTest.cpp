// Effect pads: tempo-synced times, what each pad starts and stops in the engine, its look
// while held, and effect id take-over between pads of one kind.
#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "PadGridFixture.h"
#include "core/Log.h"
#include "engine/SoundEngineController.h"
#include "presets/DelayFxPadAsset.h"
#include "presets/DistortionFxPadAsset.h"
#include "presets/FlangerFxPadAsset.h"
#include "presets/LpfFxPadAsset.h"
#include "presets/PitchFxPadAsset.h"
#include "presets/StutterPadAsset.h"
#include "presets/TremoloFxPadAsset.h"
#include "scene/SceneManager.h"

namespace presetstest {
namespace {

using engine::FxType;

scene::PointerEvent Pointer(int id) {
    scene::PointerEvent e;
    e.pointerId = id;
    return e;
}

// Pairs the pad grid with an engine of its own. A test calls BuildAt, adds the pads it needs with
// Add, drives them with Press and Release, and reads the result back from the engine's effect unit
// through Param and Bypassed, so it checks what reached the engine and not just what the pad
// believes.
class FxPadTest : public PadGridTest {
  protected:
    // A small grid (no sound pads) on a screen with an engine at `bpm`.
    void BuildAt(int bpm) {
        // The engine and the grid get the same bpm, so a note value means the same time to both.
        // The engine has to be made first, because the host below takes its address.
        h.MakeEngine(8, 6, bpm);
        GridOptions o;
        o.soundPads = 0;
        o.references = 0;
        o.effectPads = false;
        o.bpm = bpm;
        Build(o);
        host->engine = &h.Engine();
    }
    template <class T>
    T* Add(const std::string& name) {
        T* pad = AddPad<T>(*gridObject, name, 70);
        // The controller is handed over again after every added pad, since this pad was not yet in
        // the grid at any earlier hand-over.
        grid->SetSoundEngineController(&h.Engine());
        return pad;
    }
    float Param(FxType type, int index) {
        // No test here expects -1, so a call that leaves the value untouched shows up as a failed
        // comparison.
        float v = -1;
        h.Engine().FxUnit(type).GetParameterFloat(index, &v);
        return v;
    }
    bool Bypassed(FxType type) {
        bool b = false;
        h.Engine().FxUnit(type).GetBypass(&b);
        return b;
    }
    // Press, run a frame (engine effect ids are frame numbers), in that order.
    void Press(presets::PadAsset* pad, int pointer) {
        pad->OnPointerDown(Pointer(pointer));
        // The frame moves the frame number on, so a press that follows gets a different effect id.
        // The take-over test needs this to tell its two pads apart.
        h.Frame();
    }
    void Release(presets::PadAsset* pad, int pointer) {
        pad->OnPointerUp(Pointer(pointer));
        h.Frame();
    }
    enginetest::EngineHarness h;
};

// The lists are compared whole, so order, names and values all count. Note values are fractions of
// a whole note, and 0 stands for disabled in both lists. The triplet factor is the rounded
// 0.66667, which is why a triplet eighth at 120 bpm is expected below as 166.6675 ms and not
// 166.6667.
TEST_F(FxPadTest, NoteValueAndModifierListsAreExact) {
    using Choice = presets::TimedFxPadAsset::Choice;
    const std::vector<Choice> notes{{"disabled", 0},   {"1|1", 1},      {"1|2", 0.5f},
                                    {"1|4", 0.25f},    {"1|8", 0.125f}, {"1|16", 0.0625f},
                                    {"1|32", 0.03125f}};
    const std::vector<Choice> mods{
        {"disabled", 0}, {"Normal", 1}, {"Dotted", 1.5f}, {"Triplet", 0.66667f}};
    EXPECT_EQ(presets::TimedFxPadAsset::GetMeasurementValues(), notes);
    EXPECT_EQ(presets::TimedFxPadAsset::GetModValues(), mods);
}

// A synced time is 240000 / bpm * note * modifier in milliseconds, where 240000 / bpm is a whole
// note of four beats. At 120 bpm that is 2000 ms, so a dotted eighth lasts 2000 * 0.125 * 1.5 =
// 375 ms; at 125 bpm the whole note itself lasts 1920 ms.
TEST_F(FxPadTest, TimeFollowsTheTempoAsANoteValue) {
    struct Case {
        int bpm;
        bool sync;
        float note, mod, timeMs;
        float expected;
    };
    // The last two cases fix which input wins. With sync off the note is ignored and 250 ms stays
    // 250 ms; with sync on a disabled note gives 0, even though a time of 300 ms is set.
    for (const Case& c :
         {Case{120, true, 0.25f, 1, 0, 500},  // a quarter is one beat
          Case{120, true, 0.125f, 1.5f, 0, 375}, Case{120, true, 0.125f, 0.66667f, 0, 166.6675f},
          Case{100, true, 0.125f, 1.5f, 0, 450}, Case{125, true, 1, 1, 0, 1920},
          Case{120, false, 0.25f, 1, 250, 250}, Case{120, true, 0, 1, 300, 0}}) {
        SCOPED_TRACE(c.expected);
        // Each case builds another grid with its own tempo, so the scene of the case before is
        // cleared first.
        scene::SceneManager::Instance().ResetForTests();
        GridOptions o;
        o.soundPads = o.references = 0;
        o.effectPads = false;
        o.bpm = c.bpm;
        Build(o);
        auto* pad = AddPad<presets::DelayFxPadAsset>(*gridObject, "FxPad", 1);
        pad->TempoSync = c.sync;
        pad->measurementValue = c.note;
        pad->modValue = c.mod;
        pad->TimeMs = c.timeMs;
        EXPECT_NEAR(pad->Time(), c.expected, 1e-3);
    }
}

// At 100 bpm a whole note is 2400 ms, so the dotted eighth is 2400 * 0.125 * 1.5 = 450 ms. The
// pad's 0 to 1 settings are converted on the way to the engine: feedback 0.4 arrives as 40
// percent.
TEST_F(FxPadTest, DelayAtAHundredBpmStartsTheDottedEighthEcho) {
    BuildAt(100);
    auto* pad = Add<presets::DelayFxPadAsset>("FxPad");
    pad->TempoSync = true;
    pad->measurementValue = 0.125f;
    pad->modValue = 1.5f;
    pad->Feedback = 0.4f;
    pad->Mix = 0.3f;
    // Without this check the bypass seen after the release could not be told from an effect whose
    // state never changed.
    ASSERT_TRUE(Bypassed(FxType::Delay));
    Press(pad, 1);
    EXPECT_TRUE(ShowsLook(*pad, Look::Active));
    EXPECT_FALSE(Bypassed(FxType::Delay));
    EXPECT_FLOAT_EQ(Param(FxType::Delay, 0), 450);
    EXPECT_FLOAT_EQ(Param(FxType::Delay, 1), 40);
    // The mix arrives in decibels: 20 * log10(0.3) is about -10.46, within the tolerance of 0.1.
    EXPECT_NEAR(Param(FxType::Delay, 3), -10.5f, 0.1f);
    Release(pad, 1);
    EXPECT_TRUE(ShowsLook(*pad, Look::Inactive));
    EXPECT_TRUE(Bypassed(FxType::Delay));
}

// The engine takes a rate, the pad holds a period, so the expected value is 1000 / ms. A sixteenth
// at 120 bpm is 2000 * 0.0625 = 125 ms, which gives 8 Hz; the free time of 250 ms gives 4 Hz.
TEST_F(FxPadTest, TremoloPeriodBecomesItsFrequency) {
    struct Case {
        bool sync;
        float note, mod, timeMs, hz;
    };
    for (const Case& c : {Case{true, 0.0625f, 1, 0, 8}, Case{false, 0, 0, 250, 4}}) {
        SCOPED_TRACE(c.hz);
        scene::SceneManager::Instance().ResetForTests();
        BuildAt(120);
        auto* pad = Add<presets::TremoloFxPadAsset>("FxPad");
        pad->TempoSync = c.sync;
        pad->measurementValue = c.note;
        pad->modValue = c.mod;
        pad->TimeMs = c.timeMs;
        Press(pad, 1);
        EXPECT_FLOAT_EQ(Param(FxType::Tremolo, 0), c.hz);
        EXPECT_FALSE(Bypassed(FxType::Tremolo));
        Release(pad, 1);
        EXPECT_TRUE(Bypassed(FxType::Tremolo));
    }
}

TEST_F(FxPadTest, EachPadStartsAndStopsItsOwnEffect) {
    BuildAt(120);
    auto* flanger = Add<presets::FlangerFxPadAsset>("FxPad (1)");
    flanger->Mix = 0.5f;
    flanger->Depth = 0.7f;
    flanger->Rate = 2;
    Press(flanger, 1);
    EXPECT_FLOAT_EQ(Param(FxType::Flanger, 0), 50);  // the mix in percent
    EXPECT_FLOAT_EQ(Param(FxType::Flanger, 1), 0.7f);
    EXPECT_FLOAT_EQ(Param(FxType::Flanger, 2), 2);
    EXPECT_FALSE(Bypassed(FxType::Flanger));
    Release(flanger, 1);
    EXPECT_TRUE(Bypassed(FxType::Flanger));

    auto* distortion = Add<presets::DistortionFxPadAsset>("FxPad (2)");
    distortion->Gain = 0.8f;
    Press(distortion, 1);
    EXPECT_FLOAT_EQ(Param(FxType::Distortion, 0), 0.8f);
    EXPECT_FALSE(Bypassed(FxType::Distortion));
    Release(distortion, 1);
    EXPECT_TRUE(Bypassed(FxType::Distortion));

    // Every kind records the id of its start, and lights while held.
    for (presets::FxPadAsset* pad :
         {static_cast<presets::FxPadAsset*>(Add<presets::StutterPadAsset>("FxPad (3)")),
          static_cast<presets::FxPadAsset*>(Add<presets::LpfFxPadAsset>("FxPad (4)")),
          static_cast<presets::FxPadAsset*>(Add<presets::PitchFxPadAsset>("FxPad (5)"))}) {
        SCOPED_TRACE(pad->Name());
        if (auto* s = dynamic_cast<presets::StutterPadAsset*>(pad))
            s->TimeMs = 125;
        // Press is not used here because it would run a frame. The look and the id are checked
        // before any frame, so both must be set inside OnPointerDown itself.
        pad->OnPointerDown(Pointer(4));
        EXPECT_TRUE(ShowsLook(*pad, Look::Active));
        EXPECT_NE(pad->LastId(), 0);
        const int id = pad->LastId();
        h.Frame();
        pad->OnPointerUp(Pointer(4));
        EXPECT_TRUE(ShowsLook(*pad, Look::Inactive));
        EXPECT_EQ(pad->LastId(), id);  // kept after release
        h.Frames(60);
    }
}

// Both pads drive the same delay unit. The second press takes it over with a newer id and 300 ms,
// so the first pad's release, which carries the older id, must neither bypass the unit nor bring
// back 200 ms. Only the release of the second pad ends the echo.
TEST_F(FxPadTest, ReleasingATakenOverDelayKeepsTheNewerEcho) {
    BuildAt(120);
    auto* first = Add<presets::DelayFxPadAsset>("FxPad");
    auto* second = Add<presets::DelayFxPadAsset>("FxPad (1)");
    // TempoSync keeps its default here; it has to be off for the 300 ms checked below to come from
    // TimeMs.
    first->TimeMs = 200;
    second->TimeMs = 300;
    Press(first, 1);
    Press(second, 2);
    EXPECT_NE(first->LastId(), second->LastId());
    Release(first, 1);
    EXPECT_FALSE(Bypassed(FxType::Delay));
    EXPECT_FLOAT_EQ(Param(FxType::Delay, 0), 300);
    EXPECT_TRUE(ShowsLook(*first, Look::Inactive));
    EXPECT_TRUE(ShowsLook(*second, Look::Active));
    Release(second, 2);
    EXPECT_TRUE(Bypassed(FxType::Delay));
}

// An effect pad differs here from a sound pad, which keeps its loading look when touched without
// an engine. The effect pad logs the error but still follows the finger.
TEST_F(FxPadTest, PressWithoutAnEngineStillLightsThePad) {
    GridOptions o;
    o.withHost = false;
    o.soundPads = o.references = 0;
    o.effectPads = false;
    Build(o);
    auto* pad = AddPad<presets::DelayFxPadAsset>(*gridObject, "FxPad", 1);
    grid->PushToPads();
    core::LogCapture log;
    pad->OnPointerDown(Pointer(1));
    EXPECT_TRUE(log.Contains(core::LogLevel::Error, "SoundEngineController is null"));
    EXPECT_TRUE(ShowsLook(*pad, Look::Active));
    // The id comes from a start in the engine, so 0 means that nothing was started.
    EXPECT_EQ(pad->LastId(), 0);
    pad->OnPointerUp(Pointer(1));
    EXPECT_TRUE(ShowsLook(*pad, Look::Inactive));
}

// No pointer release is sent and no frame runs after the hiding, so SetActive(false) must itself
// drop the hold and bypass the effect before it returns.
TEST_F(FxPadTest, HidingAHeldEffectPadStopsItsEffect) {
    BuildAt(120);
    auto* pad = Add<presets::FlangerFxPadAsset>("FxPad");
    Press(pad, 1);
    ASSERT_FALSE(Bypassed(FxType::Flanger));
    pad->Object()->SetActive(false);  // the effect switch turned off while held
    EXPECT_TRUE(Bypassed(FxType::Flanger));
    EXPECT_FALSE(pad->IsHeld());
}

// The reverse of hiding a pad: during teardown a held pad must not call its engine, because that
// pointer may already be stale. The harness keeps the engine alive here, so an effect that is
// still running proves that no stop was sent.
TEST_F(FxPadTest, ClosingTheSceneWhileAPadIsHeldLeavesTheEngineAlone) {
    BuildAt(120);
    auto* pad = Add<presets::FlangerFxPadAsset>("FxPad");
    Press(pad, 1);
    ASSERT_FALSE(Bypassed(FxType::Flanger));
    // The screen owning the engine may have released it by the time the pad goes.
    scene::SceneManager::Instance().ResetForTests();
    EXPECT_FALSE(Bypassed(FxType::Flanger));
}

TEST_F(FxPadTest, DestroyingAHeldPadLeavesTheEngineAlone) {
    BuildAt(120);
    auto* pad = Add<presets::FlangerFxPadAsset>("FxPad");
    Press(pad, 1);
    // Destroy only queues the object; the pad goes with the grid when the queue is processed on
    // the next line.
    gridObject->Destroy();
    scene::SceneManager::Instance().ProcessDestroyQueue();
    EXPECT_FALSE(Bypassed(FxType::Flanger));
}

// This switches off the component alone, while the hiding test switches off its whole object. Both
// ways must stop the effect.
TEST_F(FxPadTest, DisablingAHeldPadStopsItsEffect) {
    BuildAt(120);
    auto* pad = Add<presets::FlangerFxPadAsset>("FxPad");
    Press(pad, 1);
    pad->SetEnabled(false);
    EXPECT_TRUE(Bypassed(FxType::Flanger));
}

}  // namespace
}  // namespace presetstest
