/*
 * Carries out what the rows and buttons of the records list ask for: sharing, deleting, exporting,
 * focusing and closing. Deleting and exporting are coroutines started with core::Spawn, since they
 * wait for an answer from the user; after a wait they check a scene::Ref to themselves before
 * touching the screen. The folder dialog and the file copying of an export run on workers, and
 * their outcome comes back as a text in ExportMessage. The rows are refreshed through the adapter,
 * while the message for an empty list is set here from a fresh read of the store.
 */
#include "recordings/RecordsListController.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/Async.h"
#include "core/Log.h"
#include "os/Browser.h"
#include "os/FolderChooser.h"
#include "os/Share.h"
#include "os/UserDirs.h"
#include "recordings/AudioPlayerService.h"
#include "recordings/MainScreens.h"
#include "recordings/RecordExport.h"
#include "recordings/RecordsListTools.h"
#include "services/AnalyticsHelper.h"

namespace recordings {
namespace {

// A folder as the user knows it: their home directory written "~".
std::string ShownFolder(const std::string& folder) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return folder;
    std::string h = home;
    // Trailing slashes go so that the character after the prefix can be tested; a home of "/"
    // stays as it is.
    while (h.size() > 1 && h.back() == '/')
        h.pop_back();
    // The slash test keeps similar names apart: with home "/home/user", "/home/user/Music" is
    // shown as "~/Music", but "/home/user2/Music" stays whole. The home directory itself is also
    // shown in full.
    if (folder.size() > h.size() && folder.compare(0, h.size(), h) == 0 && folder[h.size()] == '/')
        return "~" + folder.substr(h.size());
    return folder;
}

}  // namespace

void RecordsListController::OnEnable() {
    services::AnalyticsHelper::SCREEN_RECORDS_LIST();
    // Records may have been added while the screen was hidden, and a message from an earlier
    // export no longer applies.
    CheckForNoRecords();
    if (scene::SceneObject* message = ExportMessage.Get())
        message->SetActive(false);
}

void RecordsListController::ShowExportMessage(const std::string& text) {
    if (ui::Text* t = ExportMessageText.Get())
        t->SetText(text);
    if (scene::SceneObject* message = ExportMessage.Get())
        message->SetActive(true);
}

void RecordsListController::ExportRecord(const std::string& recordName) {
    core::Spawn(ExportRecordAsync(recordName));
}

core::Task<void> RecordsListController::ExportRecordAsync(std::string recordName) {
    AudioPlayerService::Instance().Stop();
    scene::Ref<RecordsListController> self(this);
    // The result is empty when even one of the lossless files is missing, so an incomplete set is
    // not exported.
    std::vector<std::string> files = RecordsListTools::GetStemFiles(recordName);
    if (files.empty()) {
        ShowExportMessage("\"" + recordName + "\" has no lossless files to export");
        co_return;
    }
    // The MP3 goes in front of the lossless files, which GetStemFiles lists master first, then the
    // channels in order.
    files.insert(files.begin(), RecordsListTools::GetAbsFilenameForRecord(recordName));
    const std::string music = os::UserDirs::MusicDirectory();
    ShowExportMessage("Exporting \"" + recordName + "\"...");
    // The dialog runs until the user answers: on a worker, never on the main thread.
    // A headless run shows no dialog: the Music folder.
    auto pick = core::RunOnWorker([music] {
        return os::Browser::IsHeadless() ? os::FolderChooser::Result{}
                                         : os::FolderChooser::Run("Export the recording to", music);
    });
    const os::FolderChooser::Result answer = co_await pick;
    // The screen may have been destroyed while the dialog was open; nothing has been copied yet,
    // so the export just ends.
    if (!self)
        co_return;
    // Cancelling ends the export, while an answer that is neither cancelled nor chosen falls
    // through to the Music folder.
    if (answer.cancelled) {
        if (scene::SceneObject* message = ExportMessage.Get())
            message->SetActive(false);
        co_return;
    }
    const bool picked = answer.chosen;
    const std::string parent = picked ? answer.folder : music;
    // The worker gets copies of its inputs and not `this`, so the copying does not depend on the
    // screen still existing.
    auto copy = core::RunOnWorker([files, recordName, parent, picked] {
        if (!picked) {
            if (parent.empty())
                throw RecordStoreError("cannot export \"" + recordName +
                                       "\": there is no home directory for a Music folder");
            // Only the Music folder is created on demand; a directory that already exists is no
            // error. A picked folder is used as it is.
            std::error_code ec;
            std::filesystem::create_directories(parent, ec);
            if (ec)
                throw RecordStoreError("cannot export \"" + recordName +
                                       "\": cannot create the Music folder " + parent + ": " +
                                       ec.message());
        }
        return RecordExport::CopyToNewFolder(files, recordName, parent);
    });
    // The outcome is logged even when the screen is gone; only the message needs it.
    try {
        const std::string folder = co_await copy;
        core::Log::Info("exported \"" + recordName + "\" to " + folder);
        if (self)
            ShowExportMessage("Exported to " + ShownFolder(folder));
    } catch (const std::exception& e) {
        core::Log::Error(std::string("export failed: ") + e.what());
        if (self)
            ShowExportMessage(std::string("Export failed: ") + e.what());
    }
}

void RecordsListController::CheckForNoRecords() {
    if (scene::SceneObject* message = NoRecordsMessage.Get())
        message->SetActive(RecordsListTools::GetRecords().empty());
}

void RecordsListController::OnXBtnClick() {
    AudioPlayerService::Instance().Stop();
    MainScreens::Show(*Object(), "LaunchpadController");
}

void RecordsListController::ShareRecord(const std::string& recordName) {
    services::AnalyticsHelper::RECORD_SHARE_BUTTON_PRESSED();
    AudioPlayerService::Instance().Stop();
    os::Share::ShareFile(RecordsListTools::GetAbsFilenameForRecord(recordName), SharingSubject,
                         SharingMessage);
}

void RecordsListController::FocusOn(const std::string& recordName) {
    if (RecordsListAdapter* adapter = recordsListAdapter.Get())
        adapter->FocusOn(recordName);
}

void RecordsListController::DeleteRecord(const std::string& recordName) {
    core::Spawn(DeleteRecordAsync(recordName));
}

// The name is held by value, because the row that supplied it may be rebound or gone before the
// user answers.
core::Task<void> RecordsListController::DeleteRecordAsync(std::string recordName) {
    AudioPlayerService::Instance().Stop();
    RecordDeleteDialogController* dialog = recordDeleteDialogController.Get();
    if (!dialog)
        co_return;
    scene::Ref<RecordsListController> self(this);
    auto question = dialog->ShowDialog(recordName);
    const bool yes = co_await question;
    // Without a yes, or without the screen, the record is left untouched.
    if (!self || !yes)
        co_return;
    // The deletion comes first because the refresh and the empty check both read the store again.
    // It throws when a file cannot be removed, and the rows are then not refreshed.
    RecordsListTools::DeleteRecord(recordName);
    if (RecordsListAdapter* adapter = recordsListAdapter.Get())
        adapter->RefreshItems();
    CheckForNoRecords();
}

}  // namespace recordings
