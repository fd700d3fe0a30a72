#include "app/AppStartup.h"

#include <memory>
#include <typeindex>

#include "app/AppPaths.h"
#include "app/AssetResolver.h"
#include "app/FirstScene.h"
#include "content/Addressables.h"
#include "content/Catalog.h"
#include "content/RemoteStorage.h"
#include "core/Log.h"
#include "gfx/Image.h"
#include "kits/KitStore.h"
#include "os/DataDir.h"
#include "scene/LoadError.h"
#include "scene/Prefab.h"
#include "scene/SceneLoader.h"
#include "services/AdMobService.h"
#include "services/FirebaseCheckerScript.h"
#include "settings/GlobalSettings.h"
#include "settings/PresetMetaList.h"
#include "settings/SettingsAssets.h"

namespace app {

void AppStartup::SetUpContent(const std::filesystem::path& contentDir,
                              const std::string& firstScene) {
    content::AddressableConfig config;
    config.contentDir = contentDir.string();
    try {
        config.remoteBase = settings::GlobalSettings::Instance().RemoteContentUrl;
    } catch (const std::exception& e) {
        core::Log::Errorf("settings: {}", e.what());
    }
    // The user's imported kits join the catalogue and the preset list; what an import or a
    // deletion cut short by a crash left behind goes first.
    try {
        const std::filesystem::path kitsDir = kits::KitStore::DefaultDir();
        kits::KitStore(kitsDir).RemoveLeftovers();
        config.kitsDir = kitsDir.string();
        settings::SettingsAssets::SetKitsDir(kitsDir);
    } catch (const std::exception& e) {
        core::Log::Errorf("imported kits: {}", e.what());
    }
    auto loader = std::make_shared<content::Addressables>(config);
    loader->SetImageDecoder<gfx::Image>(
        [](const uint8_t* data, size_t size) { return gfx::Image::FromBytes(data, size); });
    if (firstScene != FirstScene::Name())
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

namespace {

const char* const kFlow[] = {"InitScene", "PresetLoadingScene", "MainScene"};

bool InFlow(const std::string& scene) {
    for (const char* name : kFlow)
        if (scene == name)
            return true;
    return false;
}

}  // namespace

std::string AppStartup::CheckFlowScenes(const std::string& firstScene) {
    if (!InFlow(firstScene))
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

std::string AppStartup::CheckContent(const std::string& firstScene,
                                     const std::filesystem::path& contentDir) {
    if (!InFlow(firstScene))
        return "";
    // Without its presets the loading scene could only wait for ever.
    const std::string hint = "; build the content (padkit) or pass --content DIR";
    std::error_code ec;
    if (!std::filesystem::is_directory(contentDir, ec))
        return "no preset content in " + contentDir.lexically_normal().string() +
               ": the directory does not exist" + hint;
    try {
        content::Catalog::Load(contentDir / "catalog.json");
    } catch (const std::exception& e) {
        return "no preset content in " + contentDir.lexically_normal().string() + ": " + e.what() +
               hint;
    }
    try {
        const settings::GlobalSettings& settings = settings::GlobalSettings::Instance();
        settings.PresetsMetaList();
        settings.DefaultPreset();
    } catch (const std::exception& e) {
        return e.what();  // names the file and the field or preset
    }
    return "";
}

void AppStartup::StartServices() {
    services::FirebaseCheckerScript::StartDependencyCheck();
    // The ad session starts with the process, so a run that opens a later scene directly
    // (--scene MainScene) paces its first interstitial as a full start-up does; the
    // start-up scene starts it again when it begins.
    services::AdMobService::Instance().SetStartSession();
}

}  // namespace app
