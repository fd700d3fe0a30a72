// The save dialog in the real main scene, driven as the launchpad drives it after a
// recording: the waiting panel, the default name, names made file-safe, rejected names
// with their message and shake, cancel, a failed move, and the records list opening on the
// saved record.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "RecordsSceneFixture.h"
#include "SnapshotCheck.h"
#include "core/Async.h"
#include "os/KeyValueStore.h"
#include "recordings/RecordFileOps.h"
#include "recordings/RecordsListTools.h"
#include "recordings/ShakeAnim.h"
#include "services/AnalyticsEvents.h"
#include "settings/GlobalSettings.h"
#include "ui/InputField.h"

namespace fs = std::filesystem;

namespace {

using recordings::RecordsListTools;

constexpr const char* kDialog = "MainScene/RecordSaveDialog";
constexpr const char* kState = "MainScene/RecordSaveDialog/Panel/StateDialog";

class SaveDialogFlow : public recordingstest::RecordsSceneFixture {
  protected:
    // The file operations are shared by the whole process, so a test that replaced one must not
    // leave it to the next test. They are restored before the base class takes the scene down.
    void TearDown() override {
        recordings::RecordFileOps::Current() = recordings::RecordFileOps::System();
        RecordsSceneFixture::TearDown();
    }

    // The launchpad's part after a recording: the waiting panel, then the dialog once the
    // file is complete. Waits until the fresh recording is loaded in the dialog's player.
    core::Task<void> Open() {
        SaveDialog()->ShowLoading();
        EXPECT_TRUE(Active(std::string(kDialog) + "/Panel/StateConverting"));
        EXPECT_FALSE(Active(kState));
        WriteTempRecord();
        // ShowDialog runs up to its first wait within this call, which is why the panels can be
        // checked right after it. The task itself ends only when the dialog is done, so it is
        // handed back for the caller to await.
        core::Task<void> shown = SaveDialog()->ShowDialog("Trap");
        EXPECT_TRUE(Active(kState));
        EXPECT_FALSE(Active(std::string(kDialog) + "/Panel/StateConverting"));
        // The length text stays empty until the player has loaded the file, so a non-empty length
        // serves as the sign that loading is over.
        EXPECT_TRUE(FramesUntil([&] { return !SaveDialog()->RecordLength().empty(); }));
        return shown;
    }
    ui::InputField* Field() const { return Get<ui::InputField>(std::string(kState) + "/Name"); }
    void Save() { Click(std::string(kState) + "/Save"); }
    gfx::Color Normal() const { return Color(settings::GlobalSettings::Instance().NormalColor); }
    gfx::Color Warning() const { return Color(settings::GlobalSettings::Instance().WarningColor); }
    static gfx::Color Color(const settings::RgbaColor& c) { return {c.r, c.g, c.b, c.a}; }
    static std::string Read(const std::string& path) {
        // Binary mode keeps the bytes as they are, which the comparisons of whole MP3 files rely
        // on.
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

TEST_F(SaveDialogFlow, SavesTheRecordingUnderAFileSafeNameAndOpensTheListOnIt) {
    struct Case {
        std::string typed;
        std::string saved;
    };
    // The second name is built with an explicit length of 3, because a plain literal would end at
    // its zero byte and become just "x". In the expected names the slash, the zero byte and both
    // dots of ".." each turn into an underscore.
    const Case cases[] = {
        {"a/b", "a_b"}, {std::string("x\0y", 3), "x_y"},
        {"  ", "  "},                      // a name of blanks is a name
        {"..", "__"},   {"Trap", "Trap"},  // the default, untouched
    };
    OpenMainScene();
    for (int i = 0; i < 6; ++i)  // older records, so that the list can scroll
        AddRecord("Old " + std::to_string(i), 0.5, "00:01");
    ShowScreen("RecordsListController");
    Frames(2);
    // The list is left at its far end, so that finding it at position 0 after the save proves that
    // it scrolled and was not simply there already.
    ListView()->SetScrollPosition(ListView()->MaxScroll());
    ShowScreen("LaunchpadController");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        // The event counts below are per case, so those of the previous round have to go first.
        events.clear();
        core::Task<void> shown = Open();
        EXPECT_EQ(Count(services::AnalyticsEvents::RECORD_DIALOG_SHOWED), 1);
        EXPECT_EQ(Field()->GetText(), "Trap");
        EXPECT_EQ(Field()->TextColor(), Normal());
        EXPECT_EQ(SaveDialog()->RecordLength(), "00:02");
        // The bytes are read before saving, since the save moves the temp file away and they could
        // not be compared afterwards.
        const std::string temp = Read(RecordsListTools::GetTempRecordAbsFilename());
        Field()->SetText(c.typed);

        Save();
        // The field itself takes on the file-safe name: after typing "a/b" it reads "a_b", the
        // same name the record gets.
        EXPECT_EQ(Field()->GetText(), c.saved);
        EXPECT_FALSE(Active(kDialog));
        EXPECT_TRUE(Active("MainScene/RecordsList"));
        EXPECT_FALSE(fs::exists(RecordsListTools::GetTempRecordAbsFilename()));
        EXPECT_EQ(Read(RecordsListTools::GetAbsFilenameForRecord(c.saved)), temp);
        EXPECT_EQ(RecordsListTools::GetRecordLength(c.saved), "00:02");
        EXPECT_EQ(Count(services::AnalyticsEvents::RECORD_SAVE_BUTTON_PRESSED), 1);
        ASSERT_EQ(Count(services::AnalyticsEvents::RECORD_SAVED), 1);
        for (const Event& e : events) {
            if (e.name == services::AnalyticsEvents::RECORD_SAVED) {
                EXPECT_EQ(e.parameters, (services::AnalyticsParameters{{"seconds", "0"}}));
            }
        }
        // The dialog's task finishes only after some frames have run, although the panel is hidden
        // at once.
        ASSERT_TRUE(FramesUntil([&] { return shown.IsDone(); }, 8));

        // The list opens with the new record first and scrolls up to it.
        Frames(150);
        ASSERT_FALSE(Rows().empty());
        EXPECT_EQ(Rows().front(), (std::pair<std::string, std::string>{c.saved, "00:02"}));
        EXPECT_EQ(ListView()->ScrollPosition(), 0);
        // Scrolls away from the top again, so that the next case starts from the same position as
        // the first one did.
        ListView()->SetScrollPosition(ListView()->MaxScroll());
        Click("MainScene/RecordsList/TopBar/Close");
    }
}

TEST_F(SaveDialogFlow, RejectedNamesShowTheirMessageShakeAndSaveNothing) {
    OpenMainScene();
    const std::string existing = AddRecord("Trap", 1.0, "00:01");
    const std::string existingBytes = Read(existing);
    core::Task<void> shown = Open();
    // "Trap" is already taken by the record added above, so the proposed default gets a number.
    EXPECT_EQ(Field()->GetText(), "Trap(1)");
    auto* shake = Get<recordings::ShakeAnim>(std::string(kDialog) + "/Panel");
    // Counted after the existing record was added, so a rejected save must leave exactly this
    // number.
    const auto recordsBefore = RecordsListTools::GetRecords().size();

    struct Case {
        std::string typed;
        std::string message;
    };
    for (const Case& c :
         {Case{"", "Give your recording a name"}, Case{"Trap", "That name is taken"}}) {
        SCOPED_TRACE(c.message);
        Field()->Select();  // a message in the field gives way to an empty field
        Field()->SetText(c.typed);
        Save();
        EXPECT_TRUE(SaveDialog()->IsErrorShowing());
        EXPECT_EQ(Field()->GetText(), c.message);
        EXPECT_EQ(Field()->TextColor(), Warning());
        Frames(3);
        EXPECT_TRUE(shake->IsShaking());
        // Save again before selecting the field: the message is no name.
        Save();
        // The message is still shown and was not taken as a typed name, so no record called "That
        // name is taken" can come into being.
        EXPECT_EQ(Field()->GetText(), c.message);
        EXPECT_FALSE(RecordsListTools::IsRecordExists(c.message));
        EXPECT_EQ(RecordsListTools::GetRecords().size(), recordsBefore);
        EXPECT_TRUE(Active(kDialog));
        EXPECT_TRUE(fs::exists(RecordsListTools::GetTempRecordAbsFilename()));
        EXPECT_EQ(Read(existing), existingBytes);
        EXPECT_EQ(RecordsListTools::GetRecordLength("Trap"), "00:01");
        // Long enough for the shake to run out, so the next case sees a shake of its own and not
        // the rest of this one.
        Frames(70);
        EXPECT_FALSE(shake->IsShaking());

        Field()->Select();
        EXPECT_EQ(Field()->GetText(), "");
        EXPECT_EQ(Field()->TextColor(), Normal());
        EXPECT_FALSE(SaveDialog()->IsErrorShowing());
    }
    // Selecting again after typing keeps what was typed.
    Field()->InsertText("Mine");
    Field()->Select();
    EXPECT_EQ(Field()->GetText(), "Mine");
    // Two rejected names with two presses each make four, so the event counts presses and not
    // successful saves.
    EXPECT_EQ(Count(services::AnalyticsEvents::RECORD_SAVE_BUTTON_PRESSED), 4);  // every press
    EXPECT_EQ(Count(services::AnalyticsEvents::RECORD_SAVED), 0);

    // Cancel after a rejected name: the temp file stays; the next showing starts afresh.
    Field()->SetText("");
    Save();
    ASSERT_TRUE(SaveDialog()->IsErrorShowing());
    Click(std::string(kState) + "/Cancel");
    EXPECT_EQ(Count(services::AnalyticsEvents::RECORD_X_BUTTON_PRESSED), 1);
    EXPECT_FALSE(Active(kDialog));
    EXPECT_TRUE(fs::exists(RecordsListTools::GetTempRecordAbsFilename()));
    ASSERT_TRUE(FramesUntil([&] { return shown.IsDone(); }, 8));
    // The temp recording is written anew and the dialog shown again. The warning text, its colour
    // and the error state must not carry over from the cancelled showing.
    Open();
    EXPECT_EQ(Field()->GetText(), "Trap(1)");
    EXPECT_EQ(Field()->TextColor(), Normal());
    EXPECT_FALSE(SaveDialog()->IsErrorShowing());
}

TEST_F(SaveDialogFlow, AFailedMoveKeepsTheDialogOpenAndTheTempFile) {
    OpenMainScene();
    Open();
    // Stands in for a move that the system refuses. The -1 together with errno follows the
    // convention of the system call, and the error is one that no second attempt under another
    // name would cure.
    recordings::RecordFileOps::Current().renameNoReplace = [](const char*, const char*) {
        errno = EACCES;
        return -1;
    };
    // The counter runs on across tests, so the check is on its growth by one and not on an
    // absolute value.
    const int errors = core::UnhandledErrors::ReportedCount();
    Field()->SetText("Kept");
    Save();
    EXPECT_EQ(core::UnhandledErrors::ReportedCount(), errors + 1);
    EXPECT_TRUE(Active(kDialog));
    EXPECT_TRUE(Active("MainScene/Launchpad"));
    EXPECT_TRUE(fs::exists(RecordsListTools::GetTempRecordAbsFilename()));
    EXPECT_FALSE(RecordsListTools::IsRecordExists("Kept"));
    // A length entry left behind for "Kept" would describe a record that does not exist.
    EXPECT_FALSE(os::KeyValueStore::Instance().HasKey("reclen_Kept"));
    EXPECT_EQ(Count(services::AnalyticsEvents::RECORD_SAVED), 0);

    // Once the move works again, the same dialog saves.
    recordings::RecordFileOps::Current() = recordings::RecordFileOps::System();
    Save();
    EXPECT_TRUE(RecordsListTools::IsRecordExists("Kept"));
}

TEST_F(SaveDialogFlow, HidingTheDialogStopsItsPlayback) {
    OpenMainScene();
    Open();
    Click(std::string(kState) + "/Player/PlayPause");
    ASSERT_TRUE(FramesUntil([&] { return Player().IsPlaying(); }, 10));
    EXPECT_TRUE(fs::exists(RecordsListTools::GetTempRecordAbsFilename()));
    // Playing the unsaved recording must not store a length under the temp file's own name, as if
    // it were a record in the list.
    EXPECT_FALSE(os::KeyValueStore::Instance().HasKey("reclen_record_tmp"));
    Click(std::string(kState) + "/Cancel");
    EXPECT_FALSE(Player().IsPlaying());
}

}  // namespace

namespace {

// A suite name of its own lets the picture tests be picked or left out with a test filter.
class SaveDialogLook : public SaveDialogFlow {};

TEST_F(SaveDialogLook, TheDialogAndARejectedNameLookAsAuthored) {
    // Created before the scene opens, so that its image resolver and the 540 x 960 window are in
    // place while the scene loads and lays itself out. As a local it is destroyed, and the old
    // window size restored, before TearDown runs.
    recordingstest::SnapshotCheck snapshot;
    OpenMainScene();
    AddRecord("Trap", 1.0, "00:01");
    Open();
    // The waveform arrives later than the length that Open waits for, and a picture taken too
    // early would lack it.
    ASSERT_TRUE(
        FramesUntil([&] { return Active(std::string(kState) + "/Player/Track/Waveform/Loaded"); }));
    Frames(10);
    EXPECT_EQ(snapshot.Compare("records-dialog/save-dialog.png"), "");

    Field()->SetText("Trap");
    Save();
    Frames(80);  // the shake is over
    EXPECT_EQ(Field()->GetText(), "That name is taken");
    EXPECT_EQ(snapshot.Compare("records-dialog/save-dialog-rejected.png"), "");
}

}  // namespace
