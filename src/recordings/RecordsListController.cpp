#include "recordings/RecordsListController.h"

#include "core/Async.h"
#include "os/Share.h"
#include "recordings/AudioPlayerService.h"
#include "recordings/MainScreens.h"
#include "recordings/RecordsListTools.h"
#include "services/AnalyticsHelper.h"

namespace recordings {

void RecordsListController::OnEnable() {
    services::AnalyticsHelper::SCREEN_RECORDS_LIST();
    CheckForNoRecords();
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

core::Task<void> RecordsListController::DeleteRecordAsync(std::string recordName) {
    AudioPlayerService::Instance().Stop();
    RecordDeleteDialogController* dialog = recordDeleteDialogController.Get();
    if (!dialog)
        co_return;
    scene::Ref<RecordsListController> self(this);
    auto question = dialog->ShowDialog(recordName);
    const bool yes = co_await question;
    if (!self || !yes)
        co_return;
    RecordsListTools::DeleteRecord(recordName);
    if (RecordsListAdapter* adapter = recordsListAdapter.Get())
        adapter->RefreshItems();
    CheckForNoRecords();
}

}  // namespace recordings
