/*
 * Wires the app's layers together at start-up: each layer registers its own component types, the
 * scene manager gets its search directories, and the asset resolver gets a content directory. The
 * three steps share no state here. The build switches guard a layer's include and its calls
 * separately, so both places must change together when a layer is added or removed.
 */
#include "app/Bootstrap.h"

#include "app/AppPaths.h"
#include "app/AssetResolver.h"
#include "app/GalleryList.h"
#include "scene/SceneManager.h"
#include "ui/RegisterComponents.h"
#include "widgets/RegisterComponents.h"

#if LOOPGRID_APP_HAS_PRESETS
#include "presets/RegisterComponents.h"
#endif
#if LOOPGRID_APP_HAS_SCREENS
#include "framework/FrameworkComponents.h"
#include "recordings/RegisterComponents.h"
#include "screens/RegisterComponents.h"
#include "services/ServicesComponents.h"
#endif
#if LOOPGRID_APP_HAS_SETTINGS_ASSETS
#include <typeindex>

#include "settings/PresetMeta.h"
#include "settings/SettingsAssets.h"
#endif

namespace app {

void Bootstrap::RegisterComponents() {
    ui::RegisterComponents();
    widgets::RegisterComponents();
    GalleryList::Register();
#if LOOPGRID_APP_HAS_PRESETS
    presets::RegisterComponents();
#endif
#if LOOPGRID_APP_HAS_SCREENS
    framework::RegisterComponents();
    services::RegisterComponents();
    screens::RegisterComponents();
    recordings::RegisterComponents();
#endif
}

bool Bootstrap::SetSceneSearchPath() {
    auto dirs = AppPaths::SceneDirectories();
    // The list is passed on even when it is empty; only the return value tells the caller that no
    // directory was found.
    scene::SceneManager::Instance().SetSearchPaths(dirs);
    return !dirs.empty();
}

void Bootstrap::InstallAssetResolver(const std::filesystem::path& contentDir) {
    AssetResolver::Install(contentDir);
#if LOOPGRID_APP_HAS_SETTINGS_ASSETS
    // Settings assets (PresetMeta) referenced from scenes and prefabs come from the same
    // content directory's catalogue.
    settings::SettingsAssets::SetContentDir(contentDir);
    AssetResolver::AddHandler(
        [](const std::string& key, std::type_index type) -> std::shared_ptr<const void> {
            // The type decides, not the key: a request for anything but PresetMeta gets null
            // without touching the settings catalogue.
            if (type == std::type_index(typeid(settings::PresetMeta)))
                return settings::SettingsAssets::LoadPresetMeta(key);
            return nullptr;
        });
#endif
}

}  // namespace app
