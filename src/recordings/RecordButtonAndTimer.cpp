/*
 * Switches a button between idle and recording and derives the displayed time from a stored start
 * time, not by adding up frames. Clicks raise the start and finish events; a stop signal only
 * resets the state. A count-in suspends the timer and moves the start time to its end.
 */
#include "recordings/RecordButtonAndTimer.h"

#include <fmt/format.h>

#include "core/FrameClock.h"
#include "ui/ColorConvert.h"
#include "ui/Image.h"

namespace recordings {

namespace {
constexpr const char* kIdleText = "00:00:00";
}

// Each part is cut, not rounded: 75437 ms gives 1 minute, 15 seconds and 43 hundredths,
// "01:15:43".
std::string RecordButtonAndTimer::ElapsedText(Clock::duration span) {
    using namespace std::chrono;
    if (span < Clock::duration::zero())
        return kIdleText;
    const auto ms = duration_cast<milliseconds>(span).count();
    const long long minutes = ms / 60000 % 60;
    const long long seconds = ms / 1000 % 60;
    const long long hundredths = ms % 1000 / 10;
    return fmt::format("{:02}:{:02}:{:02}", minutes, seconds, hundredths);
}

void RecordButtonAndTimer::OnRecButtonClick() {
    if (_isRecording)
        StopRecord();
    else
        StartRecord();
}

void RecordButtonAndTimer::StartRecord() {
    _isRecording = true;
    ColourIcon(ActiveColor);
    _timeStarted = core::FrameClock::Instance().WallNow();
    // Raised last, so handlers already see the recording state and may begin a count-in that
    // replaces the colour and start time.
    OnRecordStarted.Raise();
}

void RecordButtonAndTimer::SetCountingIn(bool countingIn) {
    // The state arrives every frame; acting only on a change keeps the start time from being reset
    // each time.
    if (countingIn == _countingIn)
        return;
    _countingIn = countingIn;
    if (!_isRecording)
        return;
    if (countingIn) {
        ColourIcon(CountInColor);
        if (ui::Text* text = TimerText.Get())
            text->SetText(kIdleText);
        return;
    }
    ColourIcon(ActiveColor);
    _timeStarted = core::FrameClock::Instance().WallNow();
}

void RecordButtonAndTimer::StopRecord() {
    _isRecording = false;
    // Left set, it would keep Update from running the timer in the next recording.
    _countingIn = false;
    ColourIcon(InactiveColor);
    if (ui::Text* text = TimerText.Get())
        text->SetText(kIdleText);
    OnRecordFinished.Raise();
}

void RecordButtonAndTimer::HandleSignal(const SignalRecordStoppedInternal&) {
    _isRecording = false;
    _countingIn = false;
    ColourIcon(InactiveColor);
}

void RecordButtonAndTimer::ColourIcon(const scene::Color& color) {
    scene::SceneObject* icon = RecIcon.Get();
    if (!icon)
        return;
    if (auto* image = icon->GetComponentInChildren<ui::Image>())
        image->SetColor(ui::ToGfx(color));
    if (auto* text = icon->GetComponentInChildren<ui::Text>())
        text->SetColor(ui::ToGfx(color));
}

void RecordButtonAndTimer::Update() {
    if (!_isRecording || _countingIn)
        return;
    ui::Text* text = TimerText.Get();
    if (!text)
        return;
    std::string elapsed = ElapsedText(core::FrameClock::Instance().WallNow() - _timeStarted);
    // Writes the text only when the visible hundredths differ.
    if (elapsed != text->GetText())
        text->SetText(std::move(elapsed));
}

}  // namespace recordings
