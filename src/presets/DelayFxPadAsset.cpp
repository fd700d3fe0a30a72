/*
 * Passes the delay settings to the engine at each start and keeps the returned id for the stop.
 */
#include "presets/DelayFxPadAsset.h"

#include "engine/SoundEngineController.h"

namespace presets {

void DelayFxPadAsset::StartEffect(engine::SoundEngineController& engine) {
    _id = engine.StartDelay(Time(), Feedback, Mix);
}
void DelayFxPadAsset::StopEffect(engine::SoundEngineController& engine) {
    engine.StopDelay(_id);
}

}  // namespace presets
