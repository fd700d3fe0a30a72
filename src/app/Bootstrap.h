#pragma once
// Start-up registration: every component type with the scene registry, the scene search
// path, the asset resolver. Each layer that brings component types adds its
// RegisterComponents() call to RegisterComponents() here.

#include <filesystem>
#include <string>

namespace app {

class Bootstrap {
  public:
    // Registers the component types of every layer (calling it again is harmless).
    static void RegisterComponents();
    // Sets the scene search path to the data/scenes directories (AppPaths); false when
    // there is none.
    static bool SetSceneSearchPath();
    // Installs the asset resolver reading the given content directory.
    static void InstallAssetResolver(const std::filesystem::path& contentDir);
};

}  // namespace app
