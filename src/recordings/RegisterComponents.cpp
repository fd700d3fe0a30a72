/*
 * Makes the recording UI's components known to the scene system by name. Each type is entered in
 * the one shared registry under a string, followed by the fields and methods reachable through
 * strings of their own. The entries hold member pointers or small lambdas, so no component is
 * created here; the lambdas run later, when a field value is applied to a component. Registration
 * therefore has to come before the loading of a scene that uses these names.
 */
#include "recordings/RegisterComponents.h"

#include "recordings/AudioPlayerView.h"
#include "recordings/RecordButtonAndTimer.h"
#include "recordings/RecordDeleteDialogController.h"
#include "recordings/RecordSaveDialogController.h"
#include "recordings/RecordsListAdapter.h"
#include "recordings/RecordsListController.h"
#include "recordings/RecordsListItemView.h"
#include "recordings/ShakeAnim.h"
#include "recordings/WaveformView.h"
#include "scene/ComponentRegistry.h"
#include "scene/LoadError.h"
#include "scene/Prefab.h"
#include "scene/SceneLoader.h"
#include "ui/ColorConvert.h"
#include "ui/Graphic.h"

namespace recordings {

// Each statement is one chain: Register opens the entry for a type, and the calls after it add to
// that entry. The compiler checks the member pointers but not the strings, so renaming a member
// breaks the build here, while a changed string goes unnoticed until something looks up the old
// name.
void RegisterComponents() {
    // Taken by reference, so that the entries go into the shared instance.
    auto& r = scene::ComponentRegistry::Instance();

    r.Register<RecordButtonAndTimer>("RecordButtonAndTimer")
        .Field("RecButton", &RecordButtonAndTimer::RecButton)
        .Field("RecIcon", &RecordButtonAndTimer::RecIcon)
        .Field("TimerText", &RecordButtonAndTimer::TimerText)
        .Field("ActiveColor", &RecordButtonAndTimer::ActiveColor)
        .Field("InactiveColor", &RecordButtonAndTimer::InactiveColor)
        .Field("CountInColor", &RecordButtonAndTimer::CountInColor)
        .Method("OnRecButtonClick", &RecordButtonAndTimer::OnRecButtonClick);

    r.Register<ShakeAnim>("ShakeAnim")
        .Field("speed", &ShakeAnim::speed)
        .Field("amount", &ShakeAnim::amount);

    // "ShakeAnim" serves here as a field key, while above it is the name of a component type. The
    // two uses are separate, so renaming one does not rename the other.
    r.Register<RecordSaveDialogController>("RecordSaveDialogController")
        .Field("InputField", &RecordSaveDialogController::InputField)
        .Field("ShakeAnim", &RecordSaveDialogController::ShakeAnim)
        .Field("AudioPlayer", &RecordSaveDialogController::AudioPlayer)
        .Field("StateConverting", &RecordSaveDialogController::StateConverting)
        .Field("StateDialog", &RecordSaveDialogController::StateDialog)
        .Field("NotEmptyString", &RecordSaveDialogController::NotEmptyString)
        .Field("FileExistsString", &RecordSaveDialogController::FileExistsString)
        .Method("ShowLoading", &RecordSaveDialogController::ShowLoading)
        .Method("OnInputFieldSelect", &RecordSaveDialogController::OnInputFieldSelect)
        .Method("OnSaveButtonPressed", &RecordSaveDialogController::OnSaveButtonPressed)
        .Method("OnCancelButtonPressed", &RecordSaveDialogController::OnCancelButtonPressed);

    // The second template argument ties the entry to ui::Graphic, which the other components here
    // do without. PlayedColor is a Property because its value arrives as a scene::Color and has to
    // pass through ui::ToGfx before it is stored; a plain Field binds the member directly and
    // leaves no place for that conversion.
    r.Register<WaveformView, ui::Graphic>("WaveformView")
        .Property<scene::Color>(
            "PlayedColor", [](WaveformView& w, scene::Color c) { w.PlayedColor = ui::ToGfx(c); })
        .Field("Progress", &WaveformView::Progress)
        .Field("LoadedIndicator", &WaveformView::LoadedIndicator)
        .Field("BarFill", &WaveformView::BarFill);

    r.Register<AudioPlayerView>("AudioPlayerView")
        .Field("PlayPauseButton", &AudioPlayerView::PlayPauseButton)
        .Field("ProgressSlider", &AudioPlayerView::ProgressSlider)
        .Field("Length", &AudioPlayerView::Length)
        .Field("PlaySprite", &AudioPlayerView::PlaySprite)
        .Field("PauseSprite", &AudioPlayerView::PauseSprite)
        .Field("Waveform", &AudioPlayerView::Waveform)
        .Method("OnPlayPauseButton", &AudioPlayerView::OnPlayPauseButton)
        .Method("OnSliderChangedPosition", &AudioPlayerView::OnSliderChangedPosition);

    r.Register<RecordDeleteDialogController>("RecordDeleteDialogController")
        .Field("MessageText", &RecordDeleteDialogController::MessageText)
        .Field("MessageString", &RecordDeleteDialogController::MessageString)
        .Method("OnYesButton", &RecordDeleteDialogController::OnYesButton)
        .Method("OnCancelButton", &RecordDeleteDialogController::OnCancelButton);

    // RowTemplate is kept as JSON rather than as built objects, so it needs a Custom setter that
    // gets the raw value. The setter runs when the field is applied, not during registration, so
    // types registered further down, such as RecordsListItemView, are known by then.
    r.Register<RecordsListAdapter>("RecordsListAdapter")
        .Custom("RowTemplate",
                [](RecordsListAdapter& a, const nlohmann::json& v, scene::FieldContext& ctx) {
                    // The type is checked first, so a string or an array gets this plain message
                    // instead of an error from the build. No return follows Fail, so the steps
                    // below count on it not coming back.
                    if (!v.is_object())
                        ctx.Fail("bad value type: expected a prefab object");
                    // A template that cannot be built fails the scene, not the first row.
                    try {
                        // A trial build: the result is dropped, and only whether it throws
                        // matters.
                        scene::SceneLoader::Build(scene::Prefab(v, "RowTemplate"));
                    } catch (const scene::LoadError& e) {
                        // Reports the failure through the context of this field and keeps the
                        // cause: a LoadError reading "x" becomes "the row template does not load:
                        // x". Other exception types pass through unchanged.
                        ctx.Fail(std::string("the row template does not load: ") + e.what());
                    }
                    // Stored only after the trial build, so the adapter gets a template that has
                    // been built once.
                    a.RowTemplate = v;
                })
        .Method("RefreshItems", &RecordsListAdapter::RefreshItems);

    // The key "RecordsListController" starts with a capital, the member behind it with a small
    // letter. Scene data has to use the key's spelling.
    r.Register<RecordsListItemView>("RecordsListItemView")
        .Field("RecordName", &RecordsListItemView::RecordName)
        .Field("RecordsListController", &RecordsListItemView::recordsListController)
        .Method("OnShareButton", &RecordsListItemView::OnShareButton)
        .Method("OnDeleteButton", &RecordsListItemView::OnDeleteButton)
        .Method("OnExportButton", &RecordsListItemView::OnExportButton);

    // The first two keys also differ from their members in the first letter. ShareRecord and
    // ExportRecord are registered here under names of their own, apart from the row view's
    // OnShareButton and OnExportButton.
    r.Register<RecordsListController>("RecordsListController")
        .Field("RecordsListAdapter", &RecordsListController::recordsListAdapter)
        .Field("RecordDeleteDialogController", &RecordsListController::recordDeleteDialogController)
        .Field("NoRecordsMessage", &RecordsListController::NoRecordsMessage)
        .Field("SharingSubject", &RecordsListController::SharingSubject)
        .Field("SharingMessage", &RecordsListController::SharingMessage)
        .Field("ExportMessage", &RecordsListController::ExportMessage)
        .Field("ExportMessageText", &RecordsListController::ExportMessageText)
        .Method("OnXBtnClick", &RecordsListController::OnXBtnClick)
        .Method("ShareRecord", &RecordsListController::ShareRecord)
        .Method("ExportRecord", &RecordsListController::ExportRecord)
        .Method("FocusOn", &RecordsListController::FocusOn);
}

}  // namespace recordings
