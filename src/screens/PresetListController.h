#pragma once
// The preset catalogue screen of the main scene: a grid of every preset's cover (its
// PresetListGridAdapter). Choosing a preset hands it to the loading scene in an Intent and
// leaves the main scene; the X button returns to the launchpad screen with the preset
// unchanged.

#include "scene/Component.h"
#include "scene/Ref.h"
#include "settings/PresetMeta.h"

namespace screens {

class KitImportController;
class PresetListGridAdapter;

class PresetListController : public scene::Component {
  public:
    // Setting of the screen object (field "PresetListGridAdapter").
    scene::Ref<PresetListGridAdapter> presetListGridAdapter;
    // The dialog of the user's own kits (field "KitImportController").
    scene::Ref<KitImportController> kitImportController;

    void OnXBtnClick();
    // Registers an Intent for the preset and opens PresetLoadingScene (on the next frame,
    // so the tap that chose it finishes first), even for the preset that is playing.
    void OnPresetLoad(settings::PresetMetaPtr presetMeta);
    // The delete button of an imported kit's cell: asks before the kit goes.
    void OnDeleteKit(settings::PresetMetaPtr presetMeta);

  protected:
    void OnEnable() override;
};

}  // namespace screens
