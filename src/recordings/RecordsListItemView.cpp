/*
 * Passes a row's button presses to the records list screen, naming the record by the text the row
 * shows, which must therefore be the exact record name, without shortening or decoration.
 */
#include "recordings/RecordsListItemView.h"

#include "core/Log.h"
#include "recordings/RecordsListController.h"
#include "scene/SceneObject.h"

namespace recordings {

RecordsListController* RecordsListItemView::Controller() {
    // The parent search runs only while the reference is empty; a found screen is kept, a failed
    // search is repeated at the next press.
    if (!recordsListController && Object())
        recordsListController = scene::Ref<RecordsListController>(
            Object()->GetComponentInParent<RecordsListController>(true));
    return recordsListController.Get();
}

void RecordsListItemView::OnShareButton() {
    RecordsListController* controller = Controller();
    if (controller && RecordName)
        controller->ShareRecord(RecordName->GetText());
}

void RecordsListItemView::OnDeleteButton() {
    RecordsListController* controller = Controller();
    if (controller && RecordName)
        controller->DeleteRecord(RecordName->GetText());
}

void RecordsListItemView::OnExportButton() {
    RecordsListController* controller = Controller();
    if (controller && RecordName)
        controller->ExportRecord(RecordName->GetText());
}

}  // namespace recordings
