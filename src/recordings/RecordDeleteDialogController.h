#pragma once
// The records list's "delete this record?" question: shows the record's name under
// MessageString and answers with the button pressed. Registered as
// "RecordDeleteDialogController".

#include <string>

#include "core/Task.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "ui/Text.h"

namespace recordings {

class RecordDeleteDialogController : public scene::Component {
  public:
    scene::Ref<ui::Text> MessageText;
    std::string MessageString;

    // Shows the dialog with MessageString, a line break and "\"<name>\" ?"; completes with
    // true for yes once answered (at the next 100 ms poll), hiding the dialog. Hidden some
    // other way (its screen closed), it answers no.
    core::Task<bool> ShowDialog(std::string recordName);
    void OnYesButton();
    void OnCancelButton();

    // The question for a record.
    std::string QuestionFor(const std::string& recordName) const;

  private:
    bool _answered = false;
    bool _answer = false;
};

}  // namespace recordings
