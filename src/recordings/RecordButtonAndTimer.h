#pragma once
// The record button of the launchpad with its running time. It knows nothing of audio: a
// click toggles between idle and recording, recolours the icon and raises OnRecordStarted
// or OnRecordFinished, which the launchpad turns into the recorder's start and the save
// flow. While recording it shows minutes, seconds and hundredths ("01:15:43") of the
// app's wall clock since the start. Registered as "RecordButtonAndTimer".

#include <chrono>
#include <string>

#include "core/Event.h"
#include "framework/IReceive.h"
#include "framework/SignalReceiver.h"
#include "recordings/SignalRecordStoppedInternal.h"
#include "scene/Color.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "ui/Button.h"
#include "ui/Text.h"

namespace recordings {

class RecordButtonAndTimer : public framework::SignalReceiver,
                             public framework::Receives<SignalRecordStoppedInternal> {
  public:
    using Clock = std::chrono::system_clock;

    scene::Ref<ui::Button> RecButton;
    // The first image and the first text on it or below it take the state's colour.
    scene::Ref<scene::SceneObject> RecIcon;
    scene::Ref<ui::Text> TimerText;
    scene::Color ActiveColor{1, 0.3f, 0.3f, 1};
    scene::Color InactiveColor{1, 1, 1, 1};
    // The look while the recorder counts in: the take has not started yet.
    scene::Color CountInColor{1, 0.69f, 0.18f, 1};

    // Handlers run in the order they were attached.
    core::Event<> OnRecordStarted;
    core::Event<> OnRecordFinished;

    // Bound to RecButton's click: starts a recording when idle, stops it when recording.
    void OnRecButtonClick();
    // A stop from elsewhere: back to idle, the last time stays on display and
    // OnRecordFinished is not raised.
    void HandleSignal(const SignalRecordStoppedInternal& signal) override;

    bool IsRecording() const { return _isRecording; }
    // The recorder's count-in, passed on by the launchpad every frame. While it lasts the
    // icon takes CountInColor and the timer stays at 00:00:00; when it ends with the button
    // still recording, the recording look and the timer start from then. A click during it
    // stops as any click does (the launchpad cancels the count-in).
    void SetCountingIn(bool countingIn);
    bool IsCountingIn() const { return _countingIn; }

    // "mm:ss:hh" of a span: its minutes component (0..59, hours are not shown), seconds
    // and hundredths. A negative span (the clock was set back) shows "00:00:00".
    static std::string ElapsedText(Clock::duration span);

  protected:
    void Update() override;

  private:
    void StartRecord();
    void StopRecord();
    void ColourIcon(const scene::Color& color);

    bool _isRecording = false;
    bool _countingIn = false;
    Clock::time_point _timeStarted{};
};

}  // namespace recordings
