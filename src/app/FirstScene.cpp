#include "app/FirstScene.h"

namespace app {

std::string FirstScene::Name() {
    // The preset loading scene until the start-up scene (consent, adverts) exists; then
    // this becomes that scene's name.
    return "PresetLoadingScene";
}

}  // namespace app
