#pragma once
// The catalogue's kits of the user's own sounds: "Import kit" asks for a folder with the
// desktop's folder chooser (on a worker), then for a name (the folder's by default), and
// imports on a worker with progress and a clear result; where no chooser is installed it
// explains the command line instead. The delete button of an imported kit's cell asks
// before the kit's folder goes. After either, the catalogue is read again. One dialog
// (the component's object, hidden until needed) shows every step. Registered as
// "KitImportController". Main thread; the chooser, the import and the deletion run on
// workers.

#include <atomic>
#include <memory>
#include <string>

#include "core/Task.h"
#include "scene/Color.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "settings/PresetMeta.h"
#include "ui/Button.h"
#include "ui/InputField.h"
#include "ui/Slider.h"
#include "ui/Text.h"

namespace screens {

class PresetListGridAdapter;

class KitImportController : public scene::Component {
  public:
    enum class Step { Hidden, Choosing, Naming, Importing, Confirming, Deleting, Message };

    // Settings of the dialog (scene fields of the same names).
    scene::Ref<ui::Text> TitleText;
    scene::Ref<ui::Text> MessageText;
    scene::Ref<ui::InputField> NameField;
    scene::Ref<ui::Slider> ProgressBar;
    scene::Ref<ui::Text> PrimaryLabel;
    scene::Ref<scene::SceneObject> PrimaryButton;
    scene::Ref<scene::SceneObject> CancelButton;
    scene::Ref<PresetListGridAdapter> Grid;
    scene::Color MessageColor{0.91f, 0.92f, 0.94f, 1};
    scene::Color WarningColor{1.0f, 0.353f, 0.373f, 1};

    // The top bar's "Import kit" button.
    void OnImportButton();
    // The cell's delete button of an imported kit.
    void AskToDelete(settings::PresetMetaPtr meta);
    // The catalogue is shown: kits imported or deleted meanwhile (from the command line)
    // are read in (the kits folder is listed on a worker).
    void CheckForChangedKits();
    void OnPrimaryButton();
    void OnCancelButton();

    Step CurrentStep() const { return _step; }
    // A folder's name as a kit name: the characters a name may have, at most 32 ("" when
    // none is left).
    static std::string NameFromFolder(const std::string& folderName);
    // What the dialog says where no folder chooser is installed.
    static std::string CommandLineHint();

  protected:
    void Update() override;

  private:
    core::Task<void> Choose();
    core::Task<void> Import(std::string name);
    core::Task<void> Delete(settings::PresetMetaPtr meta);
    core::Task<void> Refresh();
    core::Task<void> RefreshIfChanged();
    void Show(Step step, const std::string& title, const std::string& message, bool warning,
              const std::string& primary, bool cancel);

    Step _step = Step::Hidden;
    std::string _folder;
    settings::PresetMetaPtr _toDelete;
    std::shared_ptr<std::atomic<int>> _permille;
};

}  // namespace screens
