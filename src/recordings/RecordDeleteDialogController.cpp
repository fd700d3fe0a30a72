/*
 * Suspends the caller while the dialog is open; the buttons only record an answer, which a polled
 * condition picks up.
 */
#include "recordings/RecordDeleteDialogController.h"

#include "framework/Wait.h"
#include "scene/SceneObject.h"

namespace recordings {

std::string RecordDeleteDialogController::QuestionFor(const std::string& recordName) const {
    return MessageString + "\n\"" + recordName + "\" ?";
}

core::Task<bool> RecordDeleteDialogController::ShowDialog(std::string recordName) {
    // Must come before the wait, whose condition treats an inactive dialog as closed and would end
    // at once.
    Object()->SetActive(true);
    _answered = false;
    _answer = false;
    if (ui::Text* text = MessageText.Get())
        text->SetText(QuestionFor(recordName));
    scene::Ref<RecordDeleteDialogController> self(this);
    auto answered = framework::Wait::Until(
        [self] { return !self || self->_answered || !self->Object()->ActiveInHierarchy(); });
    co_await answered;
    if (!self)
        co_return false;
    Object()->SetActive(false);
    // Closed without a press, _answered is still false and the result is no.
    co_return _answered&& _answer;
}

void RecordDeleteDialogController::OnYesButton() {
    _answered = true;
    _answer = true;
}

void RecordDeleteDialogController::OnCancelButton() {
    _answered = true;
    _answer = false;
}

}  // namespace recordings
