/*
 * Ties text names to component types, their fields and their methods in the one shared component
 * registry, so that scene data can refer to them by string. Each block registers one type and
 * chains its members onto it through member pointers. The blocks do not depend on each other's
 * order, but the whole function has to run before a scene that names these components is loaded.
 * The strings are a contract with that data: renaming a C++ member is harmless while its string
 * stays, but changing a string breaks the scenes that use it.
 */
#include "screens/RegisterComponents.h"

#include "presets/SoundEngineHost.h"
#include "scene/ComponentRegistry.h"
#include "screens/BackButtonCatcher.h"
#include "screens/EngineReadyIndicator.h"
#include "screens/InitSceneController.h"
#include "screens/KitImportController.h"
#include "screens/LaunchpadController.h"
#include "screens/MainSceneController.h"
#include "screens/MixerPanelTabs.h"
#include "screens/PanelToggle.h"
#include "screens/PreferencesController.h"
#include "screens/PresetListController.h"
#include "screens/PresetListGridAdapter.h"
#include "screens/PresetLoadingSceneController.h"
#include "screens/SettingsController.h"
#include "screens/TutorialController.h"

namespace screens {

void RegisterComponents() {
    // Has to be a reference: the entries must land in the shared registry, not in a local copy.
    auto& r = scene::ComponentRegistry::Instance();

    // The one registration with a second type, presets::SoundEngineHost, given next to the
    // component's own. The member pointer tells Field what type it is dealing with, so references,
    // colours and strings all go through the same call. A new authored setting needs both the
    // member in the class and a line here; without the line, the data has no name to reach it by.
    r.Register<LaunchpadController, presets::SoundEngineHost>("LaunchpadController")
        .Field("BpmIndicator", &LaunchpadController::BpmIndicator)
        .Field("ChannelVolumeIndicators", &LaunchpadController::ChannelVolumeIndicators)
        .Field("VolumeMixer", &LaunchpadController::VolumeMixer)
        .Field("FilterMixer", &LaunchpadController::FilterMixer)
        .Field("MasterVolumeSlider", &LaunchpadController::MasterVolumeSlider)
        .Field("PresetNameLabel", &LaunchpadController::PresetNameLabel)
        .Field("BpmLabel", &LaunchpadController::BpmLabel)
        .Field("PadsPanelHolder", &LaunchpadController::PadsPanelHolder)
        .Field("ChannelVolumesLerpingLevel", &LaunchpadController::ChannelVolumesLerpingLevel)
        .Field("FxActive", &LaunchpadController::FxActive)
        .Field("RecordButtonAndTimer", &LaunchpadController::RecordButtonAndTimer)
        .Field("RecordSaveDialogController", &LaunchpadController::RecordSaveDialogController)
        .Field("DisabledWhileRecordingObjects", &LaunchpadController::DisabledWhileRecordingObjects)
        .Field("GDPRSettingsController", &LaunchpadController::GDPRSettingsController)
        .Field("RecordErrorText", &LaunchpadController::RecordErrorText)
        .Field("RecordStatus", &LaunchpadController::RecordStatus)
        .Field("RecordStartFailedString", &LaunchpadController::RecordStartFailedString)
        .Field("RecordFinishFailedString", &LaunchpadController::RecordFinishFailedString)
        .Field("LinkIndicator", &LaunchpadController::LinkIndicator)
        .Field("LinkIndicatorText", &LaunchpadController::LinkIndicatorText)
        .Field("HiddenWhileLinkShown", &LaunchpadController::HiddenWhileLinkShown)
        .Field("linkPeersColor", &LaunchpadController::linkPeersColor)
        .Field("linkAloneColor", &LaunchpadController::linkAloneColor)
        .Field("linkProblemColor", &LaunchpadController::linkProblemColor)
        .Field("linkTextColor", &LaunchpadController::linkTextColor)
        .Field("linkMutedTextColor", &LaunchpadController::linkMutedTextColor)
        .Field("linkProblemTextColor", &LaunchpadController::linkProblemTextColor)
        .Method("SetFxActive", &LaunchpadController::SetFxActive)
        .Method("OnValueChanged", &LaunchpadController::OnValueChanged)
        .Method("MainSceneUpdate", &LaunchpadController::MainSceneUpdate)
        .Method("OnPresetManagerBtnClick", &LaunchpadController::OnPresetManagerBtnClick)
        .Method("OnRecordsListBtnClick", &LaunchpadController::OnRecordsListBtnClick)
        .Method("OnSettingsBtnClick", &LaunchpadController::OnSettingsBtnClick)
        .Method("OnBpmClick", &LaunchpadController::OnBpmClick);

    // This screen and its grid point at each other: the grid is a field here, and the grid's own
    // block has a field for the screen. Both strings start with a capital like the class names,
    // while the members start in lower case, so the string cannot be derived from the member's
    // spelling. The grid's side matters for taps, as OnItemClick throws when its screen is not
    // set.
    r.Register<PresetListController>("PresetListController")
        .Field("PresetListGridAdapter", &PresetListController::presetListGridAdapter)
        .Field("KitImportController", &PresetListController::kitImportController)
        .Method("OnXBtnClick", &PresetListController::OnXBtnClick);
    // The three methods are offered under their names only; nothing here connects them to the
    // buttons registered as fields above them. Whatever calls them has to use these exact strings.
    r.Register<KitImportController>("KitImportController")
        .Field("TitleText", &KitImportController::TitleText)
        .Field("MessageText", &KitImportController::MessageText)
        .Field("NameField", &KitImportController::NameField)
        .Field("ProgressBar", &KitImportController::ProgressBar)
        .Field("PrimaryLabel", &KitImportController::PrimaryLabel)
        .Field("PrimaryButton", &KitImportController::PrimaryButton)
        .Field("CancelButton", &KitImportController::CancelButton)
        .Field("Grid", &KitImportController::Grid)
        .Field("MessageColor", &KitImportController::MessageColor)
        .Field("WarningColor", &KitImportController::WarningColor)
        .Method("OnImportButton", &KitImportController::OnImportButton)
        .Method("OnPrimaryButton", &KitImportController::OnPrimaryButton)
        .Method("OnCancelButton", &KitImportController::OnCancelButton);
    // The template goes through Custom instead of Field because it needs a check as well as
    // storing.
    r.Register<PresetListGridAdapter>("PresetListGridAdapter")
        .Field("PresetListController", &PresetListGridAdapter::presetListController)
        .Custom("cellTemplate", [](PresetListGridAdapter& grid, const nlohmann::json& value,
                                   scene::FieldContext& ctx) {
            // Checking while the field is read reports a bad template with the scene's data, not
            // later when the first row is created. A template written as an array, for example,
            // gives "expected an object tree", which is not empty and so goes to Fail. The check
            // builds one whole cell and drops it, so each grid read costs one extra build.
            if (std::string problem = PresetListGridAdapter::CellTemplateProblem(value);
                !problem.empty())
                ctx.Fail(problem);
            // Copied into the component, because CreateRowView builds from it again for every new
            // row, long after this value has been read.
            grid.cellTemplate = value;
        });

    // The name "ShowScreen" leads to ShowScreenNamed. C++ callers pick the screen by a template
    // argument, as in ShowScreen<LaunchpadController>(), which data cannot supply.
    r.Register<MainSceneController>("MainSceneController")
        .Field("LaunchpadController", &MainSceneController::launchpadController)
        .Field("PresetListController", &MainSceneController::presetListController)
        .Field("RecordsListController", &MainSceneController::recordsListController)
        .Field("PreferencesController", &MainSceneController::preferencesController)
        .Method("ShowScreen", &MainSceneController::ShowScreenNamed);

    // These field strings start in lower case like their members, unlike those of the main scene
    // block above. Neither style is a rule here; the string as written is what counts.
    r.Register<BackButtonCatcher>("BackButtonCatcher")
        .Field("objectsToDisable", &BackButtonCatcher::objectsToDisable)
        .Field("exitAction", &BackButtonCatcher::exitAction)
        .Field("objectsHandlingBack", &BackButtonCatcher::objectsHandlingBack)
        .Method("OnBackPressed", &BackButtonCatcher::OnBackPressed);

    // Method names belong to their type: "OnXBtnClick" is also registered for the preset list and
    // the preferences, and each entry calls its own class's function. "Toggle" is shared with
    // PanelToggle in the same way.
    r.Register<SettingsController>("SettingsController")
        .Field("GDPRToggle", &SettingsController::GDPRToggle)
        .Field("StatusBar", &SettingsController::StatusBar)
        .Field("VersionText", &SettingsController::VersionText)
        .Field("NotifaString", &SettingsController::NotifaString)
        .Method("Toggle", &SettingsController::Toggle)
        .Method("OpenPPLink", &SettingsController::OpenPPLink)
        .Method("OpenCopyrightLink", &SettingsController::OpenCopyrightLink)
        .Method("OnXBtnClick", &SettingsController::OnXBtnClick);

    // Several colour names, such as "selectedColor" and "normalTextColor", appear again for
    // MixerPanelTabs. They are separate members with separate values, so a change of colours in
    // the data has to be made for both components.
    r.Register<PreferencesController>("PreferencesController")
        .Field("BufferChoices", &PreferencesController::BufferChoices)
        .Field("BufferSummary", &PreferencesController::BufferSummary)
        .Field("UnderrunsText", &PreferencesController::UnderrunsText)
        .Field("FixedNote", &PreferencesController::FixedNote)
        .Field("selectedColor", &PreferencesController::selectedColor)
        .Field("normalColor", &PreferencesController::normalColor)
        .Field("disabledSelectedColor", &PreferencesController::disabledSelectedColor)
        .Field("selectedTextColor", &PreferencesController::selectedTextColor)
        .Field("normalTextColor", &PreferencesController::normalTextColor)
        .Field("disabledTextColor", &PreferencesController::disabledTextColor)
        .Field("QuantumChoices", &PreferencesController::QuantumChoices)
        .Field("TempoText", &PreferencesController::TempoText)
        .Field("MetronomeToggle", &PreferencesController::MetronomeToggle)
        .Field("MetronomeVolumeSlider", &PreferencesController::MetronomeVolumeSlider)
        .Field("MetronomeRecordedToggle", &PreferencesController::MetronomeRecordedToggle)
        .Field("CountInToggle", &PreferencesController::CountInToggle)
        .Field("BarLockedToggle", &PreferencesController::BarLockedToggle)
        .Field("TimingStatus", &PreferencesController::TimingStatus)
        .Field("LinkToggle", &PreferencesController::LinkToggle)
        .Field("LinkStartStopToggle", &PreferencesController::LinkStartStopToggle)
        .Field("LinkStatus", &PreferencesController::LinkStatus)
        .Field("switchTextColor", &PreferencesController::switchTextColor)
        .Field("MidiStatus", &PreferencesController::MidiStatus)
        .Field("MidiClockOutToggle", &PreferencesController::MidiClockOutToggle)
        .Field("MidiNotice", &PreferencesController::MidiNotice)
        .Field("RecordStemsToggle", &PreferencesController::RecordStemsToggle)
        .Method("ReadRecordStemsToggle", &PreferencesController::ReadRecordStemsToggle)
        .Method("ReadMidiClockToggle", &PreferencesController::ReadMidiClockToggle)
        .Method("ResetMidiMap", &PreferencesController::ResetMidiMap)
        .Method("ChooseBufferSize", &PreferencesController::ChooseBufferSize)
        .Method("ChooseQuantum", &PreferencesController::ChooseQuantum)
        .Method("StepTempo", &PreferencesController::StepTempo)
        .Method("ReadTimingToggles", &PreferencesController::ReadTimingToggles)
        .Method("OnXBtnClick", &PreferencesController::OnXBtnClick);

    // The panel is a field and both methods are reachable by name, so scene data can refer to all
    // three without C++ code in between.
    r.Register<TutorialController>("TutorialController")
        .Field("FirstRecordTutorPanel", &TutorialController::FirstRecordTutorPanel)
        .Method("ShowFirstRecordTutorIfNeeded", &TutorialController::ShowFirstRecordTutorIfNeeded)
        .Method("Clicked", &TutorialController::Clicked);

    // Registers a field and no method, so nothing on this component can be called by name.
    r.Register<InitSceneController>("InitSceneController")
        .Field("gdprStartDialogController", &InitSceneController::gdprStartDialogController);

    // No methods are needed, as the controller runs from its own Awake, Start and Update. Awake
    // already shows MessageLoading, so the fields must be filled before it runs. The slider and
    // the texts may be left out, since each use checks them first. RetryCount is the number of
    // failed loads answered with the last loaded preset: with 2, failures one and two retry it and
    // the third goes to the default preset. With 0, the first failure already does.
    r.Register<PresetLoadingSceneController>("PresetLoadingSceneController")
        .Field("ProgressSlider", &PresetLoadingSceneController::ProgressSlider)
        .Field("MessageText", &PresetLoadingSceneController::MessageText)
        .Field("MessageLoading", &PresetLoadingSceneController::MessageLoading)
        .Field("MessageLoadingLastLoaded", &PresetLoadingSceneController::MessageLoadingLastLoaded)
        .Field("MessageLoadingDefaultPreset",
               &PresetLoadingSceneController::MessageLoadingDefaultPreset)
        .Field("RetryCount", &PresetLoadingSceneController::RetryCount)
        .Field("PresetNameText", &PresetLoadingSceneController::PresetNameText);

    // Fields only, the launchpad among them, so the data has to say which launchpad is meant.
    r.Register<EngineReadyIndicator>("EngineReadyIndicator")
        .Field("launchpad", &EngineReadyIndicator::launchpad)
        .Field("whileLoading", &EngineReadyIndicator::whileLoading)
        .Field("whenReady", &EngineReadyIndicator::whenReady)
        .Field("clockText", &EngineReadyIndicator::clockText)
        .Field("kitText", &EngineReadyIndicator::kitText);

    // The only block without fields: there is nothing to author, and the component is used purely
    // through these three calls.
    r.Register<PanelToggle>("PanelToggle")
        .Method("Show", &PanelToggle::Show)
        .Method("Hide", &PanelToggle::Hide)
        .Method("Toggle", &PanelToggle::Toggle);

    // "selected" is registered like the other fields, so the data can give it a value before
    // anything calls Show. That "Show" is separate from PanelToggle's method of the same name; the
    // component type decides which one runs.
    r.Register<MixerPanelTabs>("MixerPanelTabs")
        .Field("panels", &MixerPanelTabs::panels)
        .Field("tabs", &MixerPanelTabs::tabs)
        .Field("tabLabels", &MixerPanelTabs::tabLabels)
        .Field("selectedColor", &MixerPanelTabs::selectedColor)
        .Field("normalColor", &MixerPanelTabs::normalColor)
        .Field("selectedTextColor", &MixerPanelTabs::selectedTextColor)
        .Field("normalTextColor", &MixerPanelTabs::normalTextColor)
        .Field("selected", &MixerPanelTabs::selected)
        .Method("Show", &MixerPanelTabs::Show);
}

}  // namespace screens
