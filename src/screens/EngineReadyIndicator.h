#pragma once
// The transport row's status line: one object while the launchpad's samples are still
// opening, another once the sound engine is ready to play. Once ready it names the kit and,
// while the loops run, shows the beat clock before the name as bar.beat ("3.2": bar 3, beat
// 2 of 4), counted from the start of the loops. The texts change only when the bar, the
// beat or the kit does. Registered as "EngineReadyIndicator".

#include <string>

#include "scene/Component.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "ui/Text.h"

namespace screens {

class LaunchpadController;

class EngineReadyIndicator : public scene::Component {
  public:
    scene::Ref<LaunchpadController> launchpad;
    scene::Ref<scene::SceneObject> whileLoading;
    scene::Ref<scene::SceneObject> whenReady;
    // Under whenReady: the clock (hidden while the loops are stopped) and the kit's name,
    // which starts where the clock starts while the clock is hidden.
    scene::Ref<ui::Text> clockText;
    scene::Ref<ui::Text> kitText;

    // The clock's text for a bar and a beat (0..3): "bar.beat" with the beat counted from 1.
    static std::string ClockString(int bar, int beat);

  protected:
    void OnEnable() override { Show(); }
    void Update() override { Show(); }

  private:
    void Show();
    void ShowClock(int bar, int beat);

    int _shownBar = -1;
    int _shownBeat = -2;
    float _kitLeftWithClock = 0;
    bool _kitLeftKnown = false;
    bool _laidOutWithClock = true;  // as authored
};

}  // namespace screens
