#pragma once
// FxPadAsset: a momentary effect switch of the pad grid. Pressing paints it active,
// releasing paints it inactive; subclasses start and stop their effect in the engine
// after painting. Each keeps the id of its latest start and passes it to its stop, so a
// release whose effect was taken over by a newer press of the same kind leaves the newer
// one running.

#include <cstdint>

#include "presets/PadAsset.h"

namespace presets {

class FxPadAsset : public PadAsset {
  public:
    void HandlePointerDown(const scene::PointerEvent& event) override;
    void HandlePointerUp(const scene::PointerEvent& event) override;

    // The id of the latest start (0 before the first; kept after release).
    int32_t LastId() const { return _id; }

  protected:
    FxPadAsset() = default;
    // The engine calls of the concrete pad (the engine is not null here).
    virtual void StartEffect(engine::SoundEngineController& engine) = 0;
    virtual void StopEffect(engine::SoundEngineController& engine) = 0;

    int32_t _id = 0;
};

}  // namespace presets
