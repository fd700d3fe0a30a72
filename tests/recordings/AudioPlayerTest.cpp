// The shared player and its views: loading on the first press, one linked view at a time,
// the length text and the stored length, pause and the end of a clip, scrubbing, stopping
// when a view goes away, and files that are missing or cannot be decoded. Real MP3 files,
// decoded on workers, played through a manual-driver mixer and measured in its output.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PlaybackFixture.h"
#include "core/Log.h"
#include "os/KeyValueStore.h"
#include "recordings/RecordsListTools.h"
#include "ui/AudioSource.h"
#include "ui/Image.h"
#include "ui/Slider.h"
#include "ui/Text.h"

namespace {

using recordings::AudioPlayerView;
using recordings::RecordsListTools;
using recordingstest::Mp3Tone;

class AudioPlayer : public recordingstest::PlaybackFixture {};

TEST_F(AudioPlayer, PlayingBWhileAPlaysResetsAAndPlaysBFromItsStart) {
    AudioPlayerView* a = MakeView("A");
    AudioPlayerView* b = MakeView("B");
    a->LazyLoadAudio(AddRecord("A", {2.0, kRate, 2, 440}), "00:02");
    b->LazyLoadAudio(AddRecord("B", {2.0, kRate, 2, 1320}), "00:02");

    Press(a);
    ASSERT_TRUE(a->IsLinked());
    ASSERT_TRUE(Service().IsPlaying());
    EXPECT_EQ(SpriteOf(a), "pause");
    Frames(30);
    EXPECT_GT(SliderOf(a), 0.15f);

    Press(b);
    EXPECT_FALSE(a->IsLinked());
    EXPECT_EQ(SliderOf(a), 0.0f);
    EXPECT_EQ(SpriteOf(a), "play");
    ASSERT_TRUE(b->IsLinked());
    ASSERT_TRUE(Service().IsPlaying());
    EXPECT_EQ(SpriteOf(b), "pause");
    EXPECT_LT(Service().GetPositionSeconds(), 0.05f);  // from its beginning

    // What is heard now is B's tone, not A's.
    const size_t from = output.size();
    Frames(12);
    EXPECT_GT(ToneLevel(1320, from), 0.3);
    EXPECT_LT(ToneLevel(440, from), 0.01);
    // Only the linked view follows playback.
    EXPECT_GT(SliderOf(b), 0.0f);
    EXPECT_EQ(SliderOf(a), 0.0f);
}

TEST_F(AudioPlayer, TheFirstPlayStoresTheLengthTextUnderTheRecordsKey) {
    AudioPlayerView* view = MakeView("Row");
    const std::string path = AddRecord("Take", {2.0});
    RecordsListTools::SaveRecordLength("Take", "09:59");
    view->LazyLoadAudio(path, RecordsListTools::GetRecordLength("Take"));
    EXPECT_EQ(LengthOf(view), "09:59");

    core::LogCapture log;
    Press(view);
    EXPECT_EQ(LengthOf(view), "00:02");
    EXPECT_EQ(RecordsListTools::GetRecordLength("Take"), "00:02");
    EXPECT_TRUE(log.Contains(core::LogLevel::Info, "rec: Take: 00:02"));

    // Later presses of the linked view load and store nothing.
    RecordsListTools::SaveRecordLength("Take", "later");
    Press(view);
    Press(view);
    EXPECT_EQ(RecordsListTools::GetRecordLength("Take"), "later");
}

TEST_F(AudioPlayer, TheLengthTextIsTheClipsRealDuration) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case& c : {Case{75.4, "01:15"}, Case{59.9996, "01:00"}, Case{59.9994, "00:59"},
                          Case{3660.2, "01:00"}, Case{0, "00:00"}, Case{-3, "00:00"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(AudioPlayerView::LengthText(c.seconds), c.text);
    }
    // The decoder's length is the span the position runs over: a 75.4 s recording is
    // 75.4 s to the slider and reads 01:15.
    AudioPlayerView* view = MakeView("Row");
    view->LazyLoadAudio(AddRecord("Long", {75.4, 8000, 1, 300}), "");
    core::Task<std::string> load = view->LoadAudio(view->RecordFilename());
    ASSERT_TRUE(FramesUntil([&] { return load.IsDone(); }));
    EXPECT_EQ(load.Result(), "01:15");
    EXPECT_EQ(LengthOf(view), "01:15");
    EXPECT_NEAR(Service().GetLengthSeconds(), 75.4, 0.001);
    Service().SetPosition01(0.5f);
    EXPECT_NEAR(Service().GetPositionSeconds(), 37.7, 0.01);
}

TEST_F(AudioPlayer, PauseReturnsTheSliderToZeroAndTheNextPlayStartsFromTheBeginning) {
    AudioPlayerView* view = MakeView("Row");
    view->LazyLoadAudio(AddRecord("Take", {2.0}), "00:02");
    Press(view);
    Frames(40);
    ASSERT_GT(Service().GetPositionSeconds(), 0.5f);
    EXPECT_NEAR(SliderOf(view), Service().GetPosition01(), 0.02f);

    Press(view);  // pause
    EXPECT_FALSE(Service().IsPlaying());
    EXPECT_EQ(SpriteOf(view), "play");
    Frame();
    EXPECT_EQ(SliderOf(view), 0.0f);
    EXPECT_LT(Service().GetPositionSeconds(), 0.011f);  // back at the start, to a block

    Press(view);
    EXPECT_TRUE(Service().IsPlaying());
    EXPECT_LT(Service().GetPositionSeconds(), 0.05f);
}

TEST_F(AudioPlayer, AtTheEndOfTheClipTheViewShowsPlayAndTheStart) {
    AudioPlayerView* view = MakeView("Row");
    view->LazyLoadAudio(AddRecord("Short", {0.5}), "00:01");
    Press(view);
    Frames(45);
    EXPECT_FALSE(Service().IsPlaying());
    EXPECT_EQ(SliderOf(view), 0.0f);
    EXPECT_EQ(SpriteOf(view), "play");
    Press(view);  // plays again from the start
    EXPECT_TRUE(Service().IsPlaying());
    EXPECT_LT(Service().GetPositionSeconds(), 0.05f);
}

TEST_F(AudioPlayer, OnlyALinkedViewsSliderMovesPlayback) {
    AudioPlayerView* linked = MakeView("A");
    AudioPlayerView* other = MakeView("B");
    linked->LazyLoadAudio(AddRecord("A", {2.0}), "00:02");
    other->LazyLoadAudio(AddRecord("B", {2.0}), "00:02");
    Press(linked);
    Frames(5);
    const float before = Service().GetPositionSeconds();

    other->ProgressSlider->SetValue(0.7f);  // a drag on an unlinked row snaps back
    EXPECT_EQ(SliderOf(other), 0.0f);
    EXPECT_NEAR(Service().GetPositionSeconds(), before, 0.02f);

    linked->ProgressSlider->SetValue(0.5f);  // scrubbing
    EXPECT_NEAR(Service().GetPositionSeconds(), 1.0f, 0.01f);
    Frames(6);
    EXPECT_NEAR(SliderOf(linked), 0.55f, 0.02f);
}

TEST_F(AudioPlayer, DisablingTheLinkedViewStopsPlaybackButNotAnother) {
    AudioPlayerView* playing = MakeView("A");
    AudioPlayerView* idle = MakeView("B");
    playing->LazyLoadAudio(AddRecord("A", {2.0}), "00:02");
    idle->LazyLoadAudio(AddRecord("B", {2.0}), "00:02");
    Press(playing);
    Frames(10);
    // A row that scrolls out of the list is disabled: the playing row goes on.
    idle->Object()->SetActive(false);
    EXPECT_TRUE(Service().IsPlaying());
    // The playing view's list or dialog closing stops it.
    playing->Object()->SetActive(false);
    EXPECT_FALSE(Service().IsPlaying());
    EXPECT_EQ(Service().GetPositionSeconds(), 0.0f);
}

TEST_F(AudioPlayer, MissingAndUndecodableFilesLogAndLeaveTheViewUsable) {
    AudioPlayerView* good = MakeView("Good");
    AudioPlayerView* bad = MakeView("Bad");
    good->LazyLoadAudio(AddRecord("Good", {2.0, kRate, 2, 440}), "00:02");
    Press(good);
    Press(good);  // paused, its clip still held
    const std::string missing = RecordsListTools::GetAbsFilenameForRecord("Gone");
    const std::string garbage = RecordsListTools::GetAbsFilenameForRecord("Garbage");
    std::ofstream(garbage, std::ios::binary) << std::string(5000, 'x');

    for (const std::string& path : {missing, garbage}) {
        SCOPED_TRACE(path);
        bad->LazyLoadAudio(path, "01:23");
        core::LogCapture log;
        Press(bad);
        const auto errors = log.Texts(core::LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        if (path == missing) {
            EXPECT_EQ(errors[0], "file not found: " + path);
        } else {
            EXPECT_NE(errors[0].find("Garbage"), std::string::npos) << errors[0];
        }
        EXPECT_FALSE(bad->IsLinked());
        EXPECT_FALSE(Service().IsPlaying());  // the clip held before does not play instead
        EXPECT_EQ(LengthOf(bad), "01:23");
        EXPECT_EQ(RecordsListTools::GetRecordLength(path == missing ? "Gone" : "Garbage"), "");
        EXPECT_FALSE(good->IsLinked());
    }
    // Once the file is there, the same row plays.
    recordingstest::WriteMp3(missing, {1.0, kRate, 2, 880});
    bad->LazyLoadAudio(missing, "");
    Press(bad);
    EXPECT_TRUE(bad->IsLinked());
    EXPECT_TRUE(Service().IsPlaying());
    EXPECT_EQ(LengthOf(bad), "00:01");
}

TEST_F(AudioPlayer, InitializeTakesTheHoldersAudioSourceOrAddsOne) {
    ui::AudioSource* first = Service().AudioSource();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Object(), root);  // added to the holder's object

    // Another main scene's controller while the first player lives: nothing changes.
    scene::SceneObject* other = scene::SceneObject::Create("Other");
    auto* existing = other->AddComponent<ui::AudioSource>();
    auto* holder = other->AddComponent<ui::Image>();
    Service().Initialize(*holder);
    EXPECT_EQ(Service().AudioSource(), first);

    // Once it is destroyed, the next main scene's own audio source is taken.
    root->Destroy();
    Frame();
    EXPECT_EQ(Service().AudioSource(), nullptr);
    Service().Initialize(*holder);
    EXPECT_EQ(Service().AudioSource(), existing);
    EXPECT_EQ(other->GetComponents<ui::AudioSource>().size(), 1u);
}

}  // namespace
