#pragma once
// The records list, one of the main scene's screens: every saved recording newest first,
// each row with a player, share and delete; a message instead of rows when there are
// none; a close button back to the launchpad. Anything that leaves or covers the list
// (close, share, delete) stops the shared player first. Registered as
// "RecordsListController".

#include <string>

#include "core/Task.h"
#include "recordings/RecordDeleteDialogController.h"
#include "recordings/RecordsListAdapter.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"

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

    // Bound to the close button.
    void OnXBtnClick();
    // Hands the record's file to the share sheet with SharingSubject and SharingMessage.
    void ShareRecord(const std::string& recordName);
    // Brings the record into view (the save dialog calls it after saving).
    void FocusOn(const std::string& recordName);
    // Asks, and deletes the record when the answer is yes.
    void DeleteRecord(const std::string& recordName);
    core::Task<void> DeleteRecordAsync(std::string recordName);

  protected:
    void OnEnable() override;

  private:
    void CheckForNoRecords();
};

}  // namespace recordings
