/*
 * Takes the user through importing a folder of sounds as a kit, or deleting an imported one, in a
 * single dialog whose state is _step. Show alone changes _step and sets the controls to match, so
 * the button handlers only look at the step to know what a press means. Slow work runs on workers
 * while a coroutine waits, and after a wait a Ref tells whether the component still exists. An
 * import passes through Choose, the naming step and Import; a deletion through AskToDelete, the
 * confirmation and Delete. Refresh then brings the catalogue and the grid up to date before the
 * result is shown.
 */
#include "screens/KitImportController.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "content/Addressables.h"
#include "core/Async.h"
#include "core/Log.h"
#include "kits/KitError.h"
#include "kits/KitImporter.h"
#include "kits/KitName.h"
#include "kits/KitStore.h"
#include "os/FolderChooser.h"
#include "os/KeyValueStore.h"
#include "screens/PresetListCovers.h"
#include "screens/PresetListGridAdapter.h"
#include "screens/PresetLoadingSceneController.h"
#include "settings/SettingsAssets.h"
#include "ui/ColorConvert.h"

namespace screens {

namespace {

constexpr const char* kChooserTitle = "Choose a folder of sounds for a new kit";

// With 1 loop, 3 one-shots and an estimated tempo of 120, the first line reads: "Name": 1 loop, 3
// one-shots at 120 BPM (from the loops).
std::string Summary(const kits::ImportResult& r) {
    std::string s = "\"" + r.name + "\": " + std::to_string(r.loops) +
                    (r.loops == 1 ? " loop, " : " loops, ") + std::to_string(r.oneshots) +
                    (r.oneshots == 1 ? " one-shot" : " one-shots") + " at " +
                    std::to_string(r.bpm) + " BPM" + (r.bpmEstimated ? " (from the loops)" : "");
    // The first warnings and notices, enough to see what happened.
    size_t shown = 0;
    // The counter runs on across both lists, so warnings come first and notices get only what is
    // left of the three lines: two warnings and four notices show both warnings and one notice.
    for (const auto* list : {&r.warnings, &r.notices})
        for (const auto& line : *list)
            if (shown++ < 3)
                s += "\n" + line;
    return s;
}

// A message of many lines (the refused files) cut to what the dialog can show.
std::string Shortened(const std::string& text) {
    size_t lines = 0;
    // The cut falls on the sixth line break, so six lines stay and the dots make a seventh. A text
    // of six lines without a final break has only five and comes back whole.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && ++lines == 6)
            return text.substr(0, i) + "\n...";
    return text;
}

}  // namespace

// Builds the name byte by byte: what a kit name may hold is kept, and a run of refused characters
// becomes one space. If "_" and "(" were refused, "My__(kit" would give "My kit".
std::string KitImportController::NameFromFolder(const std::string& folderName) {
    std::string name;
    for (char c : folderName) {
        const std::string one(1, c);
        // The character is tried between two letters, so that it is judged as part of a name and
        // not as its first, last or only character.
        if (kits::KitName::Problem("a" + one + "a").empty())
            name += c;
        else if (!name.empty() && name.back() != ' ')
            name += ' ';
        // The limit is checked after every step, since a space put in for refused characters
        // counts towards the length too. Trimming afterwards can only make the name shorter.
        if (name.size() == kits::KitName::kMaxLength)
            break;
    }
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    while (!name.empty() && name.front() == ' ')
        name.erase(name.begin());
    // Each character passed alone, but the whole can still be refused, for instance when nothing
    // is left. The empty result tells Choose to propose its own default.
    return kits::KitName::Problem(name).empty() ? name : "";
}

std::string KitImportController::CommandLineHint() {
    return "There is no folder chooser here (zenity or kdialog). Import from a terminal:\n"
           "loopgrid kit import FOLDER --name NAME\n"
           "and open the catalogue again: the kit is there.";
}

// Sets the whole dialog for one step. Callers that start work call this first, so that a second
// press already meets the new step and is ignored.
void KitImportController::Show(Step step, const std::string& title, const std::string& message,
                               bool warning, const std::string& primary, bool cancel) {
    _step = step;
    // The dialog is the component's own object, so showing and hiding it switches this object. For
    // Hidden nothing else needs setting, as the next visible step writes the controls again.
    if (Object())
        Object()->SetActive(step != Step::Hidden);
    if (step == Step::Hidden)
        return;
    if (ui::Text* t = TitleText.Get())
        t->SetText(title);
    if (ui::Text* m = MessageText.Get()) {
        m->SetText(message);
        m->SetColor(ui::ToGfx(warning ? WarningColor : MessageColor));
    }
    if (ui::InputField* field = NameField.Get(); field && field->Object())
        field->Object()->SetActive(step == Step::Naming);
    // The bar goes back to zero at each step, so a new import does not open with the end of the
    // previous one. Update moves it from there.
    if (ui::Slider* bar = ProgressBar.Get(); bar && bar->Object()) {
        bar->Object()->SetActive(step == Step::Importing);
        bar->SetValueWithoutNotify(0);
    }
    // An empty label means the step has no main action, so the button is hidden with it.
    if (scene::SceneObject* b = PrimaryButton.Get())
        b->SetActive(!primary.empty());
    if (ui::Text* l = PrimaryLabel.Get())
        l->SetText(primary);
    if (scene::SceneObject* b = CancelButton.Get())
        b->SetActive(cancel);
}

void KitImportController::OnImportButton() {
    if (_step != Step::Hidden)
        return;
    // An empty command means that no chooser is installed. This is found out before the Choosing
    // step, which has no button to leave it by.
    if (os::FolderChooser::Command(kChooserTitle).empty()) {
        Show(Step::Message, "Import a kit", CommandLineHint(), false, "OK", false);
        return;
    }
    Show(Step::Choosing, "Import a kit", "Choose a folder of sounds in the file chooser.", false,
         "", false);
    core::Spawn(Choose());
}

// Runs the chooser on a worker and then either closes the dialog, shows the chooser's error or
// goes on to the naming step.
core::Task<void> KitImportController::Choose() {
    scene::Ref<KitImportController> self(this);
    core::Task<os::FolderChooser::Result> choosing =
        core::RunOnWorker([] { return os::FolderChooser::Run(kChooserTitle); });
    const os::FolderChooser::Result chosen = co_await choosing;
    // The Ref is tested before _step, because _step belongs to the component and may only be read
    // while that exists.
    if (!self || _step != Step::Choosing)
        co_return;
    // Nothing chosen and no error means the user closed the chooser: the dialog goes without a
    // message.
    if (!chosen.chosen) {
        if (chosen.error.empty())
            Show(Step::Hidden, "", "", false, "", false);
        else
            Show(Step::Message, "Import a kit", chosen.error, true, "OK", false);
        co_return;
    }
    // Kept in a member because Import needs the folder only after a later press, when this
    // coroutine has ended.
    _folder = chosen.folder;
    Show(Step::Naming, "Name the kit", _folder, false, "IMPORT", true);
    if (ui::InputField* field = NameField.Get()) {
        std::string name = NameFromFolder(std::filesystem::path(_folder).filename().string());
        field->SetText(name.empty() ? "My kit" : name);
    }
}

void KitImportController::OnPrimaryButton() {
    switch (_step) {
        case Step::Naming: {
            const std::string name = NameField.Get() ? NameField.Get()->GetText() : "";
            // A refused name changes only the message and its colour. The step stays Naming and
            // the field keeps its text, so the user can correct it and press again.
            if (std::string problem = kits::KitName::Problem(name); !problem.empty()) {
                if (ui::Text* m = MessageText.Get()) {
                    m->SetText(problem);
                    m->SetColor(ui::ToGfx(WarningColor));
                }
                return;
            }
            Show(Step::Importing, "Importing \"" + name + "\"", "Reading the sounds...", false, "",
                 false);
            core::Spawn(Import(name));
            return;
        }
        case Step::Confirming:
            // Leaving Confirming before the work starts keeps a second press from starting a
            // second deletion.
            Show(Step::Deleting, "Delete kit", "Deleting...", false, "", false);
            core::Spawn(Delete(_toDelete));
            return;
        case Step::Message:
            Show(Step::Hidden, "", "", false, "", false);
            return;
        default:
            return;
    }
}

// Only steps that wait for the user can be left. Choosing, Importing and Deleting have work
// running on a worker, which this could not stop.
void KitImportController::OnCancelButton() {
    if (_step == Step::Naming || _step == Step::Confirming || _step == Step::Message)
        Show(Step::Hidden, "", "", false, "", false);
}

// Ignored while the dialog is busy with another step, and for kits whose label is not that of an
// imported one, so built-in kits cannot reach Delete from here.
void KitImportController::AskToDelete(settings::PresetMetaPtr meta) {
    if (_step != Step::Hidden || !meta || !kits::KitName::IsImportedLabel(meta->Label))
        return;
    _toDelete = std::move(meta);
    Show(Step::Confirming, "Delete kit",
         "Delete \"" + _toDelete->PresetName + "\" and its sounds from this device?", false,
         "DELETE", true);
}

// Carries the worker's progress to the dialog once a frame, so that the worker itself touches no
// control.
void KitImportController::Update() {
    if (_step != Step::Importing || !_permille)
        return;
    // Relaxed order is enough: the number stands alone and no other data is read on the strength
    // of it.
    const int permille = _permille->load(std::memory_order_relaxed);
    if (ui::Slider* bar = ProgressBar.Get())
        bar->SetValueWithoutNotify(static_cast<float>(permille) / 1000.0f);
    if (ui::Text* m = MessageText.Get()) {
        char text[32];
        // The integer division drops the last digit: 437 permille puts the bar at 0.437 and shows
        // 43 %.
        std::snprintf(text, sizeof text, "Importing... %d %%", permille / 10);
        m->SetText(text);
    }
}

// Imports _folder under the given name on a worker, then refreshes the catalogue and shows a
// summary or the error.
core::Task<void> KitImportController::Import(std::string name) {
    scene::Ref<KitImportController> self(this);
    // Each import gets a counter of its own, shared with the progress callback. The callback holds
    // the counter and not the component, so it can still write after the component is gone.
    _permille = std::make_shared<std::atomic<int>>(0);
    kits::ImportRequest request;
    request.inputs = {_folder};
    request.name = name;
    request.progress = [permille = _permille](double f, const std::string&) {
        permille->store(static_cast<int>(f * 1000), std::memory_order_relaxed);
    };
    std::string error;
    kits::ImportResult result;
    try {
        core::Task<kits::ImportResult> importing =
            core::RunOnWorker([request] { return kits::ImportKit(request); });
        result = co_await importing;
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!self)
        co_return;
    if (!error.empty()) {
        core::Log::Warningf("kit import: {}", error);
        Show(Step::Message, "The kit was not imported", Shortened(error), true, "OK", false);
        co_return;
    }
    core::Log::Infof("kit import: {} as {} in {}", result.name, result.label, result.dir.string());
    // The result waits for the refresh, so that the list behind the dialog has been asked to
    // refill when the user reads that the kit is imported.
    auto refreshing = Refresh();
    co_await refreshing;
    if (!self)
        co_return;
    Show(Step::Message, "Kit imported", Summary(result), false, "OK", false);
}

core::Task<void> KitImportController::Delete(settings::PresetMetaPtr meta) {
    scene::Ref<KitImportController> self(this);
    // The worker gets a plain copy of the label and so shares no preset data with the main thread.
    const std::string label = meta ? meta->Label : "";
    std::string error;
    try {
        core::Task<void> deleting = core::RunOnWorker(
            [label] { kits::KitStore(kits::KitStore::DefaultDir()).Delete(label); });
        co_await deleting;
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!self)
        co_return;
    if (error.empty()) {
        // The next start must not try the kit that is gone first.
        try {
            // By now the kit is deleted, so trouble with the store is only logged and does not
            // turn the deletion into a failure. The key goes only if it names this very kit.
            auto& store = os::KeyValueStore::Instance();
            const char* key = PresetLoadingSceneController::PP_PREFIX_LAST_LOADED;
            if (store.GetString(key) == label)
                store.DeleteKey(key);
        } catch (const std::exception& e) {
            core::Log::Errorf("kits: cannot forget the deleted kit as the last loaded: {}",
                              e.what());
        }
    }
    // Read again after a failed deletion too, since the list should show whatever the kits folder
    // holds now.
    auto refreshing = Refresh();
    co_await refreshing;
    if (!self)
        co_return;
    if (!error.empty())
        Show(Step::Message, "The kit was not deleted", error, true, "OK", false);
    else
        Show(Step::Message, "Kit deleted",
             "\"" + (meta ? meta->PresetName : label) + "\" and its sounds are gone.", false, "OK",
             false);
}

void KitImportController::CheckForChangedKits() {
    if (_step == Step::Hidden)
        core::Spawn(RefreshIfChanged());
}

// Compares the labels in the kits folder with the imported ones in the grid and refreshes only on
// a difference, so returning to an unchanged catalogue costs one listing.
core::Task<void> KitImportController::RefreshIfChanged() {
    scene::Ref<KitImportController> self(this);
    core::Task<std::vector<std::string>> listing =
        core::RunOnWorker([] { return kits::KitStore(kits::KitStore::DefaultDir()).Labels(); });
    const std::vector<std::string> present = co_await listing;
    if (!self)
        co_return;
    std::vector<std::string> listed;
    if (PresetListGridAdapter* grid = Grid.Get())
        for (const auto& item : grid->Data())
            if (item.presetMeta && kits::KitName::IsImportedLabel(item.presetMeta->Label))
                listed.push_back(item.presetMeta->Label);
    // The comparison below goes element by element, so both lists must be in the same order:
    // Labels has to give its labels ascending as well.
    std::sort(listed.begin(), listed.end());
    // Before the grid's first fill there is nothing to compare with: it reads the list
    // itself.
    if (!Grid.Get() || Grid.Get()->Data().empty() || listed == present)
        co_return;
    auto refreshing = Refresh();
    co_await refreshing;
}

// The order matters: covers are forgotten while the grid's old data still names them, then the
// cached kits go, the catalogue is read, and the grid refills last from the new state.
core::Task<void> KitImportController::Refresh() {
    scene::Ref<KitImportController> self(this);
    // An imported kit's cover may be of a kit that is gone, or of another one under the
    // same name now.
    if (PresetListGridAdapter* grid = Grid.Get())
        for (const auto& item : grid->Data())
            if (item.presetMeta && kits::KitName::IsImportedLabel(item.presetMeta->Label))
                PresetListCovers::Forget(item.presetMeta->Cover);
    settings::SettingsAssets::ForgetKits();
    if (content::Addressables::HasDefault()) {
        auto reading = content::Addressables::Default().ReloadCatalog();
        // A catalogue that cannot be read is logged and the refill still happens, so the callers
        // can go on to show their result.
        try {
            co_await reading;
        } catch (const std::exception& e) {
            core::Log::Errorf("kits: the catalogue could not be read again: {}", e.what());
        }
    }
    if (!self)
        co_return;
    if (PresetListGridAdapter* grid = Grid.Get())
        grid->Refill();
}

}  // namespace screens
