// The records list in the real main scene: rows newest first with their lengths and
// waveforms, the no-records message, delete with its question, share, close, and bringing
// a record into view. Playback stops whenever the list is left or covered.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RecordsSceneFixture.h"
#include "os/KeyValueStore.h"
#include "os/Share.h"
#include "recordings/AudioPlayerView.h"
#include "recordings/RecordsListTools.h"
#include "recordings/WaveformCache.h"
#include "services/AnalyticsEvents.h"
#include "support/EnvGuard.h"
#include "support/TempDir.h"
#include "ui/Text.h"

namespace fs = std::filesystem;

namespace {

using recordings::RecordsListTools;
using RowList = std::vector<std::pair<std::string, std::string>>;

class RecordsList : public recordingstest::RecordsSceneFixture {
  protected:
    // Presses play in a row and waits until it plays.
    void PlayRow(int index) {
        Click(InRow(index, "Content/Player/PlayPause"));
        ASSERT_TRUE(FramesUntil([&] { return Player().IsPlaying(); }));
    }
    // Whether the visible row shows its waveform.
    bool WaveformShown(int index) const {
        scene::SceneObject* loaded = InRow(index, "Content/Player/Track/Waveform/Loaded");
        return loaded && loaded->ActiveSelf();
    }
};

TEST_F(RecordsList, WithoutRecordsShowsTheMessageAndNoRows) {
    OpenMainScene();
    ShowScreen("RecordsListController");
    Frames(2);
    EXPECT_TRUE(Active("MainScene/RecordsList"));
    EXPECT_FALSE(Active("MainScene/Launchpad"));
    EXPECT_TRUE(Active("MainScene/RecordsList/Empty"));
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Count(services::AnalyticsEvents::SCREEN_RECORDS_LIST), 1);
}

TEST_F(RecordsList, RowsShowTheRecordsNewestFirstWithLengthsAndWaveforms) {
    AddRecord("Trap", 2.0, "00:02");
    AddRecord("Beat(2)", 1.0, "00:01");
    AddRecord("Night jam", 3.0);  // placed by other means: no length yet
    OpenMainScene();
    ShowScreen("RecordsListController");
    Frames(2);
    EXPECT_FALSE(Active("MainScene/RecordsList/Empty"));
    EXPECT_EQ(Rows(), (RowList{{"Night jam", ""}, {"Beat(2)", "00:01"}, {"Trap", "00:02"}}));
    // Binding loaded no audio: nothing is linked until play is pressed.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(
            InRow(i, "Content/Player")->GetComponent<recordings::AudioPlayerView>()->IsLinked());
    // The waveforms come from a worker and are cached beside the records.
    ASSERT_TRUE(
        FramesUntil([&] { return WaveformShown(0) && WaveformShown(1) && WaveformShown(2); }));
    for (const char* name : {"Trap", "Beat(2)", "Night jam"})
        EXPECT_TRUE(fs::exists(recordings::WaveformCache::CacheFileFor(
            RecordsListTools::GetAbsFilenameForRecord(name))));

    // The first play fills in the missing length.
    Click(InRow(0, "Content/Player/PlayPause"));
    ASSERT_TRUE(FramesUntil([&] { return Player().IsPlaying(); }));
    EXPECT_EQ(Rows()[0], (std::pair<std::string, std::string>{"Night jam", "00:03"}));
    EXPECT_EQ(RecordsListTools::GetRecordLength("Night jam"), "00:03");
}

TEST_F(RecordsList, DeleteAsksWithTheNameAndNoLeavesTheListButStopsPlayback) {
    AddRecord("Trap", 2.0, "00:02");
    AddRecord("Beat(2)", 2.0, "00:02");
    OpenMainScene();
    ShowScreen("RecordsListController");
    Frames(2);
    PlayRow(1);

    Click(InRow(0, "Content/Top/Delete"));
    EXPECT_FALSE(Player().IsPlaying());
    ASSERT_TRUE(Active("MainScene/RecordsList/DeleteDialog"));
    auto* message = Get<ui::Text>("MainScene/RecordsList/DeleteDialog/Panel/Message");
    EXPECT_EQ(message->GetText(), "Delete this recording?\n\"Beat(2)\" ?");

    Click("MainScene/RecordsList/DeleteDialog/Panel/Cancel");
    const double asked = Now();
    ASSERT_TRUE(FramesUntil([&] { return !Active("MainScene/RecordsList/DeleteDialog"); }, 30));
    EXPECT_LE(Now() - asked, 0.12);  // at the next poll
    EXPECT_EQ(Rows(), (RowList{{"Beat(2)", "00:02"}, {"Trap", "00:02"}}));
    EXPECT_TRUE(RecordsListTools::IsRecordExists("Beat(2)"));
}

TEST_F(RecordsList, DeletingTheOnlyRecordShowsTheMessageAndRemovesWhatItHad) {
    const std::string path = AddRecord("Solo", 2.0, "00:02");
    OpenMainScene();
    ShowScreen("RecordsListController");
    ASSERT_TRUE(FramesUntil([&] { return WaveformShown(0); }));
    ASSERT_TRUE(fs::exists(recordings::WaveformCache::CacheFileFor(path)));

    Click(InRow(0, "Content/Top/Delete"));
    Click("MainScene/RecordsList/DeleteDialog/Panel/Delete");
    ASSERT_TRUE(FramesUntil([&] { return !Active("MainScene/RecordsList/DeleteDialog"); }, 30));
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(Active("MainScene/RecordsList/Empty"));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(recordings::WaveformCache::CacheFileFor(path)));
    EXPECT_FALSE(os::KeyValueStore::Instance().HasKey("reclen_Solo"));
}

TEST_F(RecordsList, ShareAndCloseStopPlayback) {
    const std::string path = AddRecord("Trap", 2.0, "00:02");
    OpenMainScene();
    ShowScreen("RecordsListController");
    Frames(2);

    PlayRow(0);
    Click(InRow(0, "Content/Top/Share"));
    EXPECT_FALSE(Player().IsPlaying());
    EXPECT_EQ(Count(services::AnalyticsEvents::RECORD_SHARE_BUTTON_PRESSED), 1);
    const auto shared = os::Share::SharedRequests();
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].file, path);
    EXPECT_EQ(shared[0].subject, "My LoopGrid recording");
    EXPECT_EQ(shared[0].text, "Made with LoopGrid.");

    PlayRow(0);
    Click("MainScene/RecordsList/TopBar/Close");
    EXPECT_FALSE(Player().IsPlaying());
    EXPECT_TRUE(Active("MainScene/Launchpad"));
    EXPECT_FALSE(Active("MainScene/RecordsList"));

    // Leaving another way (the back key's action) stops it too.
    ShowScreen("RecordsListController");
    Frames(2);
    PlayRow(0);
    ShowScreen("LaunchpadController");
    EXPECT_FALSE(Player().IsPlaying());
}

TEST_F(RecordsList, FocusOnScrollsARecordIntoView) {
    for (int i = 0; i < 12; ++i)
        AddRecord("R" + std::to_string(i), 0.5, "00:01");
    OpenMainScene();
    ShowScreen("RecordsListController");
    Frames(2);
    ASSERT_EQ(ListView()->ItemCount(), 12);
    ASSERT_EQ(Row(9), nullptr);  // below the viewport

    List()->FocusOn("R7");  // the 5th row, newest first: it moves to the top
    Frames(150);
    ASSERT_NE(Row(9), nullptr);
    EXPECT_EQ(Rows().front().first, "R7");
    const float scrolled = ListView()->ScrollPosition();
    EXPECT_GT(scrolled, 0);

    List()->FocusOn("Nobody");
    Frames(150);
    EXPECT_EQ(ListView()->ScrollPosition(), scrolled);
    List()->FocusOn("R11");  // the newest: back to the top
    Frames(150);
    EXPECT_EQ(ListView()->ScrollPosition(), 0);
    EXPECT_EQ(Rows().front().first, "R11");
}

}  // namespace

// A record with lossless files offers export; it lands in the Music folder (no dialog in
// headless runs), a clash is numbered, and a failure is said on the screen.
TEST_F(RecordsList, ExportCopiesARecordWithItsLosslessFilesIntoTheMusicFolder) {
    testsupport::TempDir home;
    testsupport::EnvGuard env;
    env.Set("HOME", home.Path().string());
    env.Set("XDG_CONFIG_HOME", (home.Path() / "config").string());
    fs::create_directories(home.Path() / "config");
    std::ofstream(home.Path() / "config" / "user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
    AddRecord("Trap", 1.0, "00:01");
    const std::string mp3 = AddRecord("Beat", 1.0, "00:01");
    std::vector<std::string> originals = {mp3};
    const fs::path records = fs::path(mp3).parent_path();
    for (const char* stem : {"master", "ch1", "ch2", "ch3", "ch4", "ch5", "ch6", "ch7", "ch8"}) {
        const fs::path f = records / (std::string("Beat.") + stem + ".flac");
        std::ofstream(f) << stem;
        originals.push_back(f.string());
    }
    os::KeyValueStore::Instance().SetString("recstems_Beat", "flac 8");
    OpenMainScene();
    ShowScreen("RecordsListController");
    Frames(2);
    ASSERT_EQ(Rows()[0].first, "Beat");
    EXPECT_TRUE(InRow(0, "Content/Top/Export")->ActiveSelf());
    EXPECT_FALSE(InRow(1, "Content/Top/Export")->ActiveSelf()) << "Trap has no lossless files";
    EXPECT_FALSE(Active("MainScene/RecordsList/ExportMessage"));

    auto message = [&] {
        auto* t = Find("MainScene/RecordsList/ExportMessage/Text")->GetComponent<ui::Text>();
        return t->GetText();
    };
    const fs::path music = home.Path() / "Musik";
    for (const char* folder : {"Beat", "Beat (2)"}) {
        SCOPED_TRACE(folder);
        Click(InRow(0, "Content/Top/Export"));
        ASSERT_TRUE(FramesUntil([&] { return message().rfind("Exported to ", 0) == 0; }))
            << message();
        EXPECT_TRUE(Active("MainScene/RecordsList/ExportMessage"));
        EXPECT_EQ(message(), std::string("Exported to ~/Musik/") + folder);
        for (const std::string& f : originals) {
            std::ifstream a(f, std::ios::binary),
                b(music / folder / fs::path(f).filename(), std::ios::binary);
            const std::string original((std::istreambuf_iterator<char>(a)), {});
            const std::string copy((std::istreambuf_iterator<char>(b)), {});
            EXPECT_FALSE(original.empty()) << f << " stays";
            EXPECT_EQ(copy, original) << f;
        }
    }
    // The Music folder cannot be made (a file is in its place): the screen says why.
    fs::remove_all(music);
    std::ofstream(music) << "not a folder";
    Click(InRow(0, "Content/Top/Export"));
    ASSERT_TRUE(FramesUntil([&] { return message().rfind("Export failed: ", 0) == 0; }))
        << message();
    EXPECT_NE(message().find("cannot create the Music folder " + music.string()), std::string::npos)
        << message();
}
