#include "app/AppStartup.h"

#include <memory>
#include <typeindex>

#include "app/AppPaths.h"
#include "app/AssetResolver.h"
#include "content/Addressables.h"
#include "content/RemoteStorage.h"
#include "core/Log.h"
#include "gfx/Image.h"
#include "scene/LoadError.h"
#include "scene/Prefab.h"
#include "scene/SceneLoader.h"
#include "services/FirebaseCheckerScript.h"
#include "settings/GlobalSettings.h"
#include "settings/PresetMetaList.h"
#include "settings/SettingsAssets.h"

namespace app {

void AppStartup::SetUpContent(const std::filesystem::path& contentDir) {
    content::AddressableConfig config;
    config.contentDir = contentDir.string();
    try {
        config.remoteBase = settings::GlobalSettings::Instance().RemoteContentUrl;
    } catch (const std::exception& e) {
        core::Log::Errorf("settings: {}", e.what());
    }
    auto loader = std::make_shared<content::Addressables>(config);
    loader->SetImageDecoder<gfx::Image>(
        [](const uint8_t* data, size_t size) { return gfx::Image::FromBytes(data, size); });
    content::RemoteStorage(loader->Config()).Connect(*loader);
    loader->InstallPrefabResolver();
    content::Addressables::SetDefault(loader);

    // The preset list named in scene files ({"asset": "PresetMetaList"}); PresetMeta
    // assets are resolved by the handler the bootstrap installs.
    AssetResolver::AddHandler(
        [](const std::string& key, std::type_index type) -> std::shared_ptr<const void> {
            if (type == std::type_index(typeid(settings::PresetMetaList)))
                return settings::SettingsAssets::LoadPresetMetaList(key);
            return nullptr;
        });
}

std::string AppStartup::CheckFlowScenes(const std::string& firstScene) {
    static const char* const kFlow[] = {"PresetLoadingScene", "MainScene"};
    bool inFlow = false;
    for (const char* name : kFlow)
        inFlow = inFlow || firstScene == name;
    if (!inFlow)
        return "";
    for (const char* name : kFlow) {
        std::filesystem::path file;
        for (const auto& dir : AppPaths::SceneDirectories())
            if (std::filesystem::is_regular_file(dir / (std::string(name) + ".json"))) {
                file = dir / (std::string(name) + ".json");
                break;
            }
        if (file.empty())
            return std::string("scene ") + name + " not found in the data/scenes directories";
        try {
            scene::SceneLoader::Build(*scene::Prefab::FromFile(file));
        } catch (const std::exception& e) {
            return e.what();  // names the file and the bad item
        }
    }
    return "";
}

void AppStartup::StartServices() {
    services::FirebaseCheckerScript::StartDependencyCheck();
}

}  // namespace app
