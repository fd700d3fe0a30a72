// MIDI on the launchpad: notes play the pads through the same paths as taps and keys,
// control changes move the mixer's sliders, learn mode binds the next message and stores
// the map. The messages are raised as the MIDI input raises them on the main thread.

#include <gtest/gtest.h>

#include "ScreensFixture.h"
#include "engine/SoundEngineController.h"
#include "midi/MidiEvents.h"
#include "os/KeyValueStore.h"
#include "presets/FxPadAsset.h"
#include "presets/KeyboardMap.h"
#include "presets/LoopPadAsset.h"
#include "presets/PresetAsset.h"
#include "screens/LaunchpadController.h"
#include "ui/Input.h"
#include "ui/Slider.h"

namespace screenstest {
namespace {

using midi::MidiMessage;
using screens::MidiMap;
using screens::MidiTarget;
using Type = MidiMessage::Type;

class MidiPadsTest : public ScreensFixture {
  protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        // The default map: a map learned by an earlier test of the binary stays in its store.
        os::KeyValueStore::Instance().DeleteKey(MidiMap::STORE_KEY);
        AddLocalPreset("t", "Test Kit", 120, StandardGrid());
        Publish("t");
        OpenMainSceneWith("t");
        ASSERT_TRUE(FramesUntil([&] {
            auto* engine = Launchpad()->GetSoundEngineController();
            return engine && engine->IsReadyToPlay();
        }));
    }
    static void Send(Type type, int number, int value, int channel = 0) {
        midi::MidiEvents::Received().Raise(MidiMessage{type, static_cast<uint8_t>(channel),
                                                       static_cast<uint8_t>(number),
                                                       static_cast<uint8_t>(value)});
    }
    engine::SoundEngineController& Engine() { return *Launchpad()->GetSoundEngineController(); }
    presets::FxPadAsset* FxPad(int index) {
        int n = 0;
        for (presets::PadAsset* pad : Launchpad()->GetPresetAsset()->PadAssets())
            if (auto* fx = dynamic_cast<presets::FxPadAsset*>(pad); fx && n++ == index)
                return fx;
        return nullptr;
    }
};

TEST_F(MidiPadsTest, NotesPlayLoopOneShotAndEffectPads) {
    screens::LaunchpadController* lp = Launchpad();
    // Top left: sound 0, a loop pad. The note's start toggles the loop on; its end lets the
    // pad go and the loop plays on.
    Send(Type::NoteOn, 92, 100);
    EXPECT_TRUE(lp->SoundPads()[0]->IsHeld());
    EXPECT_NE(Engine().GetLoopStateOf(0), engine::LoopState::STOPPED);
    Send(Type::NoteOff, 92, 0);
    EXPECT_FALSE(lp->SoundPads()[0]->IsHeld());
    ASSERT_TRUE(
        FramesUntil([&] { return Engine().GetLoopStateOf(0) == engine::LoopState::PLAYING; }));
    // A note on with velocity 0 (how many pads end a note) is the parser's note off; a second
    // note on toggles the loop off.
    Send(Type::NoteOn, 92, 90);
    Send(Type::NoteOff, 92, 0);
    ASSERT_TRUE(
        FramesUntil([&] { return Engine().GetLoopStateOf(0) == engine::LoopState::STOPPED; }));

    // Sound 4 of channel 0 (fourth row from the top, note 60) is a one-shot: held while the
    // note lasts, on any MIDI channel.
    Send(Type::NoteOn, 60, 100, 9);
    EXPECT_TRUE(lp->SoundPads()[4]->IsHeld());
    Send(Type::NoteOff, 60, 0, 9);
    EXPECT_FALSE(lp->SoundPads()[4]->IsHeld());

    // Effect pad 2 (channel 1's upper effect pad, note 45) plays though the effect switch
    // hides it: held and painted active while the note lasts, its effect started.
    presets::FxPadAsset* fx = FxPad(2);
    ASSERT_NE(fx, nullptr);
    ASSERT_FALSE(fx->Object()->ActiveInHierarchy()) << "the effect switch should hide it";
    const int32_t before = fx->LastId();
    Frame();
    Send(Type::NoteOn, 45, 127);
    EXPECT_TRUE(fx->IsHeld());
    EXPECT_NE(fx->LastId(), before) << "the effect did not start";
    EXPECT_EQ(fx->CurrentLook(), presets::Colors::Look::Active);
    Send(Type::NoteOff, 45, 0);
    EXPECT_FALSE(fx->IsHeld());
    EXPECT_EQ(fx->CurrentLook(), presets::Colors::Look::Inactive);

    // A note and a key on one pad are two holders: the pad is let go when both have.
    const std::string key = presets::KeyForSoundId(10);
    ui::Input::Key(key, true);
    Frame();
    Send(Type::NoteOn, 36 + 8 * 7 + 1, 100);  // channel 1's first pad is sound 6; 10 is row 4
    Send(Type::NoteOn, 36 + 8 * 3 + 1, 100);  // sound 10
    Send(Type::NoteOff, 36 + 8 * 3 + 1, 0);
    EXPECT_TRUE(lp->SoundPads()[10]->IsHeld()) << "the note's end let go of the key's pad";
    ui::Input::Key(key, false);
    Frame();
    EXPECT_FALSE(lp->SoundPads()[10]->IsHeld());

    // Notes outside the grid, and note offs never started, do nothing.
    Send(Type::NoteOn, 20, 100);
    Send(Type::NoteOff, 21, 0);
    Send(Type::Clock, 0, 0);
}

TEST_F(MidiPadsTest, ControlChangesMoveTheMixersSliders) {
    auto* volume2 = Get<ui::Slider>("MainScene/Launchpad/Panels/VolumeMixer/Slider 2");
    auto* filter5 = Get<ui::Slider>("MainScene/Launchpad/Panels/FilterMixer/Slider 5");
    auto* master = Get<ui::Slider>("MainScene/Launchpad/Master/Slider");
    ASSERT_TRUE(volume2 && filter5 && master);
    struct Case {
        int cc, value;
        ui::Slider* slider;
        float expected;
    };
    const Case cases[] = {
        {MidiMap::kFirstVolumeCc + 2, 0, volume2, 0.0f},
        {MidiMap::kFirstVolumeCc + 2, 127, volume2, 1.0f},
        {MidiMap::kFirstVolumeCc + 2, 64, volume2, 64 / 127.0f},
        {MidiMap::kFirstFilterCc + 5, 0, filter5, -1.0f},
        {MidiMap::kFirstFilterCc + 5, 64, filter5, 0.0f},  // a knob's centre: no filter
        {MidiMap::kFirstFilterCc + 5, 127, filter5, 1.0f},
        {MidiMap::kMasterVolumeCc, 32, master, 32 / 127.0f},
    };
    float heard = -2;
    auto token = volume2->OnValueChanged.Subscribe([&](float v) { heard = v; });
    for (const Case& c : cases) {
        Send(Type::ControlChange, c.cc, c.value);
        EXPECT_FLOAT_EQ(c.slider->Value(), c.expected) << "CC " << c.cc << " = " << c.value;
    }
    volume2->OnValueChanged.Unsubscribe(token);
    EXPECT_FLOAT_EQ(heard, 64 / 127.0f) << "the slider's listeners (the engine) were not told";
}

TEST_F(MidiPadsTest, LearnModeBindsTheNextNoteOrControlAndStoresIt) {
    screens::LaunchpadController* lp = Launchpad();
    const MidiTarget pad7{MidiTarget::Kind::SoundPad, 7};
    const int oldNote = *lp->GetMidiMap().NoteFor(pad7);

    // Chosen with the learn key while the pad's key is held.
    const std::string key = presets::KeyForSoundId(7);
    ui::Input::Key(key, true);
    Frame();
    ui::Input::Key(screens::LaunchpadController::MIDI_LEARN_KEY, true);
    Frame();
    ui::Input::Key(screens::LaunchpadController::MIDI_LEARN_KEY, false);
    ui::Input::Key(key, false);
    Frame();
    ASSERT_EQ(lp->MidiLearnTarget(), pad7);

    // A note off and a clock are not what it waits for; the note on is, and plays nothing.
    Send(Type::NoteOff, 5, 0);
    Send(Type::Clock, 0, 0);
    ASSERT_TRUE(lp->MidiLearnTarget().has_value());
    Send(Type::NoteOn, 5, 100);
    EXPECT_FALSE(lp->MidiLearnTarget().has_value());
    EXPECT_FALSE(lp->SoundPads()[7]->IsHeld());
    Send(Type::NoteOff, 5, 0);

    // From now on note 5 plays pad 7 and its old note nothing.
    Send(Type::NoteOn, oldNote, 100);
    EXPECT_FALSE(lp->SoundPads()[7]->IsHeld());
    Send(Type::NoteOff, oldNote, 0);
    Send(Type::NoteOn, 5, 100);
    EXPECT_TRUE(lp->SoundPads()[7]->IsHeld());
    Send(Type::NoteOff, 5, 0);

    // A control change learned for an effect pad presses it at 64 and above.
    lp->StartMidiLearn({MidiTarget::Kind::FxPad, 3});
    Send(Type::ControlChange, 80, 127);
    presets::FxPadAsset* fx = FxPad(3);
    ASSERT_NE(fx, nullptr);
    EXPECT_FALSE(fx->IsHeld()) << "the learning message played the pad";
    Send(Type::ControlChange, 80, 127);
    EXPECT_TRUE(fx->IsHeld());
    Send(Type::ControlChange, 80, 0);
    EXPECT_FALSE(fx->IsHeld());

    // Stored: a fresh read gives the learned map.
    const MidiMap stored = MidiMap::Load(os::KeyValueStore::Instance());
    EXPECT_EQ(stored, lp->GetMidiMap());
    EXPECT_EQ(stored.ForNote(5), pad7);
    EXPECT_EQ(stored.ForControl(80), (MidiTarget{MidiTarget::Kind::FxPad, 3}));

    // The learn key with no pad held ends learning without a binding.
    lp->StartMidiLearn({MidiTarget::Kind::ChannelVolume, 1});
    ui::Input::Key(screens::LaunchpadController::MIDI_LEARN_KEY, true);
    Frame();
    ui::Input::Key(screens::LaunchpadController::MIDI_LEARN_KEY, false);
    EXPECT_FALSE(lp->MidiLearnTarget().has_value());
}

TEST_F(MidiPadsTest, HidingTheLaunchpadLetsGoOfHeldPads) {
    screens::LaunchpadController* lp = Launchpad();
    Send(Type::NoteOn, 60, 100);  // sound 4, a one-shot
    ASSERT_TRUE(lp->SoundPads()[4]->IsHeld());
    lp->Object()->SetActive(false);
    EXPECT_FALSE(lp->SoundPads()[4]->IsHeld());
    // Hidden, the launchpad does not listen.
    Send(Type::NoteOn, 60, 100);
    EXPECT_FALSE(lp->SoundPads()[4]->IsHeld());
    lp->Object()->SetActive(true);
    Send(Type::NoteOn, 60, 100);
    EXPECT_TRUE(lp->SoundPads()[4]->IsHeld());
}

}  // namespace
}  // namespace screenstest
