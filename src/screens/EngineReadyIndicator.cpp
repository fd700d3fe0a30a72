#include "screens/EngineReadyIndicator.h"

#include "engine/SoundEngineController.h"
#include "screens/LaunchpadController.h"

namespace screens {

void EngineReadyIndicator::Show() {
    LaunchpadController* lp = launchpad.Get();
    engine::SoundEngineController* engine = lp ? lp->GetSoundEngineController() : nullptr;
    const bool ready = engine && engine->IsReadyToPlay();
    if (scene::SceneObject* o = whileLoading.Get(); o && o->ActiveSelf() == ready)
        o->SetActive(!ready);
    if (scene::SceneObject* o = whenReady.Get(); o && o->ActiveSelf() != ready)
        o->SetActive(ready);
}

}  // namespace screens
