#pragma once
// The dialog that names a fresh recording: a waiting panel while the recorder closes the
// file, then the name field (the first free default name), a player for the recording,
// save and cancel. Save moves the temp record file into the records and opens the records
// list on it; a rejected name (empty, taken) shows its message in the field in the
// warning colour and shakes the dialog; cancel keeps the temp file where it is.
// Registered as "RecordSaveDialogController".

#include <string>

#include "core/Task.h"
#include "recordings/AudioPlayerView.h"
#include "recordings/ShakeAnim.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "ui/InputField.h"

namespace recordings {

class RecordSaveDialogController : public scene::Component {
  public:
    scene::Ref<ui::InputField> InputField;
    scene::Ref<recordings::ShakeAnim> ShakeAnim;
    scene::Ref<AudioPlayerView> AudioPlayer;
    scene::Ref<scene::SceneObject> StateConverting;
    scene::Ref<scene::SceneObject> StateDialog;
    std::string NotEmptyString;
    std::string FileExistsString;

    // Shows the dialog in its waiting state.
    void ShowLoading();
    // Names the fresh recording (the temp record file, complete and closed); completes
    // when the dialog is hidden (saved, cancelled, or a parent hidden).
    core::Task<void> ShowDialog(std::string presetName);
    // Bound to the name field's selection: a message in the field gives way to an empty
    // field for a new name.
    void OnInputFieldSelect();
    // Bound to the save button.
    void OnSaveButtonPressed();
    core::Task<void> Save();
    // Bound to the cancel button.
    void OnCancelButtonPressed();

    bool IsErrorShowing() const { return _errorShowing; }
    const std::string& RecordLength() const { return _recordLength; }

    // The name as a file name: NUL and "/" become "_" (one per character); a name that is
    // only "." or ".." has its dots replaced too. Nothing else changes.
    static std::string ToFileName(std::string name);

  private:
    core::Task<void> Reject(std::string message);

    bool _errorShowing = false;
    std::string _recordLength;
};

}  // namespace recordings
