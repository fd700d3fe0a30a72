/*
 * Polls the launchpad's engine on enable and on each update, switches the loading and ready
 * objects, then refreshes the kit name and clock. Nothing past the switch runs until the engine is
 * ready, which also guarantees that lp is set there.
 */
#include "screens/EngineReadyIndicator.h"

#include "engine/SoundEngineController.h"
#include "screens/LaunchpadController.h"

namespace screens {

std::string EngineReadyIndicator::ClockString(int bar, int beat) {
    return std::to_string(bar) + "." + std::to_string(beat + 1);
}

void EngineReadyIndicator::Show() {
    LaunchpadController* lp = launchpad.Get();
    engine::SoundEngineController* engine = lp ? lp->GetSoundEngineController() : nullptr;
    const bool ready = engine && engine->IsReadyToPlay();
    if (scene::SceneObject* o = whileLoading.Get(); o && o->ActiveSelf() == ready)
        o->SetActive(!ready);
    if (scene::SceneObject* o = whenReady.Get(); o && o->ActiveSelf() != ready)
        o->SetActive(ready);
    if (!ready)
        return;
    if (ui::Text* kit = kitText.Get())
        if (kit->GetText().empty())
            kit->SetText(lp->KitName());
    const int beat = lp->ClockBeat();
    // A negative beat means the loops are stopped; the bar is then pinned to 0 so the stopped
    // state compares equal from one frame to the next.
    const int bar = beat < 0 ? 0 : lp->ClockBar();
    if (bar != _shownBar || beat != _shownBeat)
        ShowClock(bar, beat);
}

void EngineReadyIndicator::ShowClock(int bar, int beat) {
    const bool running = beat >= 0;
    ui::Text* clock = clockText.Get();
    ui::Text* kit = kitText.Get();
    // Records the authored left edge once, before the first move below overwrites it, so the name
    // can return there when the clock reappears.
    if (clock && kit && !_kitLeftKnown) {
        _kitLeftWithClock = kit->Object()->Rect().OffsetMin().x;
        _kitLeftKnown = true;
    }
    if (clock) {
        if (running)
            clock->SetText(ClockString(bar, beat));
        if (clock->Object()->ActiveSelf() != running)
            clock->Object()->SetActive(running);
        // The name moves over when the clock comes or goes.
        if (kit && _laidOutWithClock != running) {
            auto& r = kit->Object()->Rect();
            const float left = running ? _kitLeftWithClock : clock->Object()->Rect().OffsetMin().x;
            r.SetOffsetMin({left, r.OffsetMin().y});
            _laidOutWithClock = running;
        }
    }
    _shownBar = bar;
    _shownBeat = beat;
}

}  // namespace screens
