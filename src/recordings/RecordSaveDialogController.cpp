/*
 * Runs the dialog from its waiting panel to a saved or abandoned recording. ShowDialog fills the
 * name field, loads the temp record into the player to learn its length, then waits until the
 * object is no longer active. Save and cancel end that wait by deactivating the object, with no
 * direct signal between them. The name field doubles as the place for error messages, and
 * _errorShowing tells which of the two it holds, so it must change together with the text.
 */
#include "recordings/RecordSaveDialogController.h"

#include "core/Async.h"
#include "framework/Wait.h"
#include "recordings/MainScreens.h"
#include "recordings/RecordsListController.h"
#include "recordings/RecordsListTools.h"
#include "services/AnalyticsHelper.h"
#include "settings/GlobalSettings.h"

namespace recordings {

namespace {

gfx::Color ToGfx(const settings::RgbaColor& c) {
    return gfx::Color{c.r, c.g, c.b, c.a};
}

}  // namespace

// Only ".." and "." need the second step: "a/b" is already "a_b" after the loop, while ".."
// becomes "__".
std::string RecordSaveDialogController::ToFileName(std::string name) {
    for (char& c : name)
        if (c == '\0' || c == '/')
            c = '_';
    if (name == "." || name == "..")
        name.assign(name.size(), '_');
    return name;
}

void RecordSaveDialogController::ShowLoading() {
    Object()->SetActive(true);
    if (StateDialog)
        StateDialog->SetActive(false);
    if (StateConverting)
        StateConverting->SetActive(true);
}

core::Task<void> RecordSaveDialogController::ShowDialog(std::string presetName) {
    services::AnalyticsHelper::RECORD_DIALOG_SHOWED();
    if (StateDialog)
        StateDialog->SetActive(true);
    if (StateConverting)
        StateConverting->SetActive(false);
    const auto& settings = settings::GlobalSettings::Instance();
    if (ui::InputField* field = InputField.Get()) {
        field->SetText(RecordsListTools::GenerateDefaultRecordName(presetName));
        field->SetTextColor(ToGfx(settings.NormalColor));
    }
    _errorShowing = false;
    // A save before the length is known stores none (the list shows it once played).
    _recordLength.clear();
    // The component can be destroyed during a co_await; `self` then tests false, and members must
    // not be touched.
    scene::Ref<RecordSaveDialogController> self(this);
    if (AudioPlayerView* player = AudioPlayer.Get()) {
        auto load = player->LoadAudio(RecordsListTools::GetTempRecordAbsFilename());
        std::string length = co_await load;
        if (!self)
            co_return;
        _recordLength = std::move(length);
    }
    // The condition tests `self` first, so the wait also ends when the component is destroyed.
    auto open =
        framework::Wait::While([self] { return self && self->Object()->ActiveInHierarchy(); });
    co_await open;
}

void RecordSaveDialogController::OnInputFieldSelect() {
    if (!_errorShowing)
        return;
    if (ui::InputField* field = InputField.Get()) {
        field->SetText("");
        field->SetTextColor(ToGfx(settings::GlobalSettings::Instance().NormalColor));
    }
    _errorShowing = false;
}

// The flag and the text are set before the first suspension, so a second press during the shake
// already finds the message marked as one.
core::Task<void> RecordSaveDialogController::Reject(std::string message) {
    _errorShowing = true;
    if (ui::InputField* field = InputField.Get()) {
        field->SetText(message);
        field->SetTextColor(ToGfx(settings::GlobalSettings::Instance().WarningColor));
    }
    if (recordings::ShakeAnim* shake = ShakeAnim.Get()) {
        auto shaking = shake->Shake();
        co_await shaking;
    }
}

void RecordSaveDialogController::OnSaveButtonPressed() {
    core::Spawn(Save());
}

core::Task<void> RecordSaveDialogController::Save() {
    services::AnalyticsHelper::RECORD_SAVE_BUTTON_PRESSED();
    ui::InputField* field = InputField.Get();
    if (!field)
        co_return;
    if (_errorShowing) {
        // The field holds a message, not a name: refuse again until the user selects it.
        auto again = Reject(field->GetText());
        co_await again;
        co_return;
    }
    // The cleaned name goes back into the field, so the user sees the name that is checked and
    // saved.
    const std::string name = ToFileName(field->GetText());
    if (name != field->GetText())
        field->SetText(name);
    if (name.empty()) {
        auto rejected = Reject(NotEmptyString);
        co_await rejected;
        co_return;
    }
    // ToFileName and the empty check leave only names the store accepts; it throws on others. This
    // test gives a friendly message, but the move itself also refuses to replace a record, should
    // the name be taken in between.
    if (RecordsListTools::IsRecordExists(name)) {
        auto rejected = Reject(FileExistsString);
        co_await rejected;
        co_return;
    }
    // A failed move ends the flow here (reported as an unhandled error): the dialog stays
    // open and the temp record file where it is.
    RecordsListTools::SaveTmpRecord(name, _recordLength);
    services::AnalyticsHelper::RECORD_SAVED();
    // Deactivating the object lets ShowDialog's wait complete.
    Object()->SetActive(false);
    MainScreens::Show(*Object(), "RecordsListController");
    // The list is a screen outside this dialog, so the search starts at the topmost object.
    // FocusOn may come before the list has started; the adapter waits for that.
    scene::SceneObject* root = Object();
    while (root->Parent())
        root = root->Parent();
    if (auto* list = root->GetComponentInChildren<RecordsListController>(true))
        list->FocusOn(name);
}

void RecordSaveDialogController::OnCancelButtonPressed() {
    services::AnalyticsHelper::RECORD_X_BUTTON_PRESSED();
    Object()->SetActive(false);
}

}  // namespace recordings
