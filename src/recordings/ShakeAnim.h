#pragma once
// Shakes its object sideways for a second (the save dialog's "no" to a rejected name):
// the world x follows a sine of the frame clock, then the object returns exactly to where
// it rested when the component started. Registered as "ShakeAnim".

#include "core/Task.h"
#include "scene/Component.h"
#include "scene/Vector2.h"

namespace recordings {

class ShakeAnim : public scene::Component {
  public:
    // Angular speed of the sine, radians per second of the frame clock.
    float speed = 1;
    // Amplitude of the horizontal offset, in canvas units.
    float amount = 1;

    static constexpr float kShakeSeconds = 1.0f;

    // Shakes for one second; completes once the object is back at rest (or when it stops
    // being live before that: hidden objects do not shake).
    core::Task<void> Shake();

    bool IsShaking() const { return _shakeTimeElapsed > 0; }

  protected:
    void Start() override;
    void Update() override;
    void OnDisable() override;

  private:
    void SetWorldX(float x);
    void Rest();

    scene::Vector3 _oldPos{0, 0, 0};
    // The rest position as authored, so that resting puts the object back exactly.
    scene::Vector2 _restAnchored{0, 0};
    bool _started = false;
    float _shakeTimeElapsed = 0;
    bool _finished = false;
};

}  // namespace recordings
