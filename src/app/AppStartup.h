#pragma once
// What the app sets up before its first scene opens: the addressable loader over the
// content directory, the image decoder, the scene asset resolver for the preset list, and
// the analytics platform's readiness check. The start-up scene connects the remote
// storage once the services are up; a run that opens another scene directly (tests,
// scripts) gets it connected here instead.

#include <filesystem>
#include <string>

namespace app {

class AppStartup {
  public:
    // Throws (with a message naming the setting) when the remote base address of the
    // settings is not an http, https or file URL.
    static void SetUpContent(const std::filesystem::path& contentDir,
                             const std::string& firstScene);
    static void StartServices();
    // When `firstScene` is a scene of the app's own flow (InitScene, PresetLoadingScene,
    // MainScene), builds each of those scene files once, detached, so a broken one stops the app at
    // start with the file and the bad item named; returns that message ("" when fine).
    static std::string CheckFlowScenes(const std::string& firstScene);
    // When `firstScene` is a scene of the app's own flow, checks that the content
    // directory holds the presets that flow loads: the catalogue, the preset list and the
    // default preset of the settings. Returns the message that stops the app ("" when
    // fine). Run after SetUpContent and once the built-in settings have loaded.
    static std::string CheckContent(const std::string& firstScene,
                                    const std::filesystem::path& contentDir);
};

}  // namespace app
