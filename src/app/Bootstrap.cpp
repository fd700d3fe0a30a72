#include "app/Bootstrap.h"

#include "app/AppPaths.h"
#include "app/AssetResolver.h"
#include "app/GalleryList.h"
#include "scene/SceneManager.h"
#include "ui/RegisterComponents.h"
#include "widgets/RegisterComponents.h"

namespace app {

void Bootstrap::RegisterComponents() {
    ui::RegisterComponents();
    widgets::RegisterComponents();
    GalleryList::Register();
    // Later layers (presets, screens, recordings, services) add theirs here.
}

bool Bootstrap::SetSceneSearchPath() {
    auto dirs = AppPaths::SceneDirectories();
    scene::SceneManager::Instance().SetSearchPaths(dirs);
    return !dirs.empty();
}

void Bootstrap::InstallAssetResolver(const std::filesystem::path& contentDir) {
    AssetResolver::Install(contentDir);
}

}  // namespace app
