#pragma once
// The records list, one of the main scene's screens: every saved recording newest first,
// each row with a player, share and delete (and export for a record with lossless files);
// a message instead of rows when there are none; a close button back to the launchpad.
// Anything that leaves or covers the list (close, share, delete, export) stops the shared
// player first. Registered as "RecordsListController".

#include <string>

#include "core/Task.h"
#include "recordings/RecordDeleteDialogController.h"
#include "recordings/RecordsListAdapter.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "ui/Text.h"

namespace recordings {

class RecordsListController : public scene::Component {
  public:
    // Fields "RecordsListAdapter", "RecordDeleteDialogController", "NoRecordsMessage",
    // "SharingSubject", "SharingMessage".
    scene::Ref<RecordsListAdapter> recordsListAdapter;
    scene::Ref<RecordDeleteDialogController> recordDeleteDialogController;
    scene::Ref<scene::SceneObject> NoRecordsMessage;
    std::string SharingSubject;
    std::string SharingMessage;
    // Fields "ExportMessage" (shown while and after an export) and "ExportMessageText".
    scene::Ref<scene::SceneObject> ExportMessage;
    scene::Ref<ui::Text> ExportMessageText;

    // Bound to the close button.
    void OnXBtnClick();
    // Hands the record's file to the share sheet with SharingSubject and SharingMessage.
    void ShareRecord(const std::string& recordName);
    // Brings the record into view (the save dialog calls it after saving).
    void FocusOn(const std::string& recordName);
    // Asks, and deletes the record when the answer is yes.
    void DeleteRecord(const std::string& recordName);
    core::Task<void> DeleteRecordAsync(std::string recordName);
    // Copies the record's MP3, master and stems into a new folder named after it, in a
    // folder the user picks (zenity or kdialog) or else their Music folder (docs/export.md);
    // the outcome shows in ExportMessage.
    void ExportRecord(const std::string& recordName);
    core::Task<void> ExportRecordAsync(std::string recordName);

  protected:
    void OnEnable() override;

  private:
    void CheckForNoRecords();
    void ShowExportMessage(const std::string& text);
};

}  // namespace recordings
