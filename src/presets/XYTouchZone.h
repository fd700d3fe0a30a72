#pragma once
// XYTouchZone: the launchpad's touch surface for the master's resonant low-pass filter.
// While a finger is on it, x (0..1 across from the pivot) sets the cutoff and y the
// resonance (engine SetXY); a dot and two marker lines follow the finger inside the zone.
// Lifting the finger hides the markers and bypasses the filter. Registered as
// "XYTouchZone".

#include "presets/SoundEngineHost.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "scene/Vector2.h"

namespace presets {

class XYTouchZone : public scene::Component {
  public:
    scene::Ref<scene::SceneObject> dot;
    scene::Ref<scene::SceneObject> verticalLine;
    scene::Ref<scene::SceneObject> horizontalLine;
    // The screen whose engine is played (the launchpad screen controller).
    scene::Ref<SoundEngineHost> LaunchpadController;
    // Last position in widths / heights of the zone from its pivot (not limited).
    float x = 0;
    float y = 0;

    bool HandlesPointer() const override { return true; }
    bool OnPointerDown(const scene::PointerEvent& event) override;
    bool OnDrag(const scene::PointerEvent& event) override;
    bool OnPointerUp(const scene::PointerEvent& event) override;

  protected:
    void OnEnable() override;
    void Start() override;
    // Hidden while touched: markers hidden, filter bypassed.
    void OnDisable() override;

  private:
    void Follow(scene::Vector2 canvasPoint);
    void ShowMarkers(bool show);
    engine::SoundEngineController* Engine() const;

    static constexpr int kNoPointer = -2147483647;
    int _pointerId = kNoPointer;  // the finger driving the zone; others are ignored meanwhile
};

}  // namespace presets
