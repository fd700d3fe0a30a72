// The record button and its timer in virtual time, and the shake of a rejected name.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "core/FrameClock.h"
#include "core/MainLoop.h"
#include "framework/ToolBox.h"
#include "recordings/RecordButtonAndTimer.h"
#include "recordings/ShakeAnim.h"
#include "scene/SceneManager.h"
#include "ui/ColorConvert.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace {

using recordings::RecordButtonAndTimer;
using namespace std::chrono;

// Gives each test an empty scene and steps it by hand. The scene manager and the frame clock are
// shared by the whole process, so both are put back afterwards; otherwise a test that changes the
// clock's step would change the timing of the next one.
class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override { scene::SceneManager::Instance().ResetForTests(); }
    void TearDown() override {
        scene::SceneManager::Instance().ResetForTests();
        core::FrameClock::Instance().SetVirtual(1.0 / 60.0);
    }
    static void Frames(int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            core::MainLoop::RunFrame();
            scene::SceneManager::Instance().UpdateAll();
        }
    }
};

// A record button with the parts it drives: an icon with a label under it, and the timer text. The
// counters show how often the button announced a start or a finish, which is how the tests tell a
// click from a silent stop.
class RecordButton : public SceneTest {
  protected:
    void Build() {
        scene::SceneObject* o = scene::SceneObject::Create("Record");
        button = o->AddComponent<RecordButtonAndTimer>();
        scene::SceneObject* icon = scene::SceneObject::Create("Icon", o);
        iconImage = icon->AddComponent<ui::Image>();
        iconText = scene::SceneObject::Create("Label", icon)->AddComponent<ui::Text>();
        timer = scene::SceneObject::Create("Timer", o)->AddComponent<ui::Text>();
        timer->SetText("00:00:00");
        button->RecIcon = icon;
        button->TimerText = timer;
        button->ActiveColor = {1, 0, 0, 1};
        button->InactiveColor = {0.5f, 0.5f, 0.5f, 1};
        button->OnRecordStarted.Subscribe([this] { ++started; });
        button->OnRecordFinished.Subscribe([this] { ++finished; });
        // One frame passes before a test clicks, so the components have been through an update.
        Frames(1);
    }
    // The icon's picture and the label below it must both have the colour, so tinting only one of
    // them fails.
    bool IconIs(const scene::Color& c) const {
        const gfx::Color want = ui::ToGfx(c);
        return iconImage->GetColor() == want && iconText->GetColor() == want;
    }

    RecordButtonAndTimer* button = nullptr;
    ui::Image* iconImage = nullptr;
    ui::Text* iconText = nullptr;
    ui::Text* timer = nullptr;
    int started = 0, finished = 0;
};

// The text is minutes, seconds and hundredths, cut off rather than rounded: 75437 ms is 1 min 15 s
// and 437 ms, which gives 43. Likewise 59999 ms stays at 99 hundredths and does not turn into a
// minute, and a negative span shows zero.
TEST(RecordButtonText, MinutesSecondsAndHundredthsOfTheSpan) {
    struct Case {
        milliseconds span;
        const char* text;
    };
    const Case cases[] = {
        {milliseconds(75'437), "01:15:43"},             // 10:00:00.000 to 10:01:15.437
        {milliseconds(3600'000 + 62'509), "01:02:50"},  // past an hour: minutes from 00 again
        {milliseconds(3600'000), "00:00:00"},
        {milliseconds(59'999), "00:59:99"},
        {milliseconds(9), "00:00:00"},
        {milliseconds(-2'000), "00:00:00"},  // the clock was set back
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordButtonAndTimer::ElapsedText(c.span), c.text) << c.span.count() << " ms";
}

TEST_F(RecordButton, ShowsTheTimeSinceItsStartOnTheAppsClock) {
    struct Case {
        double step;  // seconds of frame clock per frame
        int64_t frames;
        const char* text;
    };
    // The steps add up to the spans wanted: 75437 frames of 1 ms are 75.437 s, and 14501 frames of
    // 0.25 s are 3625.25 s, an hour and 25.25 s, of which the hour is not shown.
    for (const Case& c : {Case{0.001, 75'437, "01:15:43"}, Case{0.25, 14'501, "00:25:25"}}) {
        SCOPED_TRACE(c.text);
        // Each case starts from an empty scene, a new clock step and cleared counters, since Build
        // makes a second button and subscribes again.
        scene::SceneManager::Instance().ResetForTests();
        core::FrameClock::Instance().SetVirtual(c.step);
        started = finished = 0;
        Build();
        button->OnRecButtonClick();
        EXPECT_TRUE(button->IsRecording());
        EXPECT_EQ(started, 1);
        EXPECT_TRUE(IconIs(button->ActiveColor));
        Frames(c.frames);
        EXPECT_EQ(timer->GetText(), c.text);

        button->OnRecButtonClick();
        EXPECT_FALSE(button->IsRecording());
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(timer->GetText(), "00:00:00");
        EXPECT_TRUE(IconIs(button->InactiveColor));
        Frames(10);  // idle: nothing changes
        EXPECT_EQ(timer->GetText(), "00:00:00");
    }
}

TEST_F(RecordButton, AStopFromElsewhereReturnsToIdleSilently) {
    Build();
    button->OnRecButtonClick();
    Frames(90);
    const std::string shown = timer->GetText();
    // 90 frames of 1/60 s are 1.5 s.
    ASSERT_EQ(shown, "00:01:50");

    // The signal ends the recording without the finished event, so the counter stays at 0; only
    // the button's own state and look change.
    framework::ToolBox::Signals().Send(recordings::SignalRecordStoppedInternal{});
    EXPECT_FALSE(button->IsRecording());
    EXPECT_TRUE(IconIs(button->InactiveColor));
    EXPECT_EQ(finished, 0);
    Frames(30);
    EXPECT_EQ(timer->GetText(), shown);  // the last time stays

    // Only while active is the button on the bus.
    button->OnRecButtonClick();
    // With its object inactive the button misses the signal and so still counts as recording.
    button->Object()->SetActive(false);
    framework::ToolBox::Signals().Send(recordings::SignalRecordStoppedInternal{});
    EXPECT_TRUE(button->IsRecording());
}

TEST_F(RecordButton, ACountInHasALookOfItsOwnAndTheTimerStartsWithTheTake) {
    Build();
    button->CountInColor = {1, 0.7f, 0, 1};
    button->OnRecButtonClick();
    // The click has already set the button recording; counting in changes its look and holds the
    // timer at zero until the take starts.
    button->SetCountingIn(true);
    EXPECT_TRUE(IconIs(button->CountInColor));
    Frames(60);
    EXPECT_EQ(timer->GetText(), "00:00:00") << "no take yet";
    button->SetCountingIn(false);  // the take starts
    EXPECT_TRUE(IconIs(button->ActiveColor));
    Frames(30);
    // Half a second of frames since the count-in ended; the 60 frames before it are not counted.
    EXPECT_EQ(timer->GetText(), "00:00:50");

    // A click during a count-in stops like any stop; the next count-in looks the same.
    button->OnRecButtonClick();
    button->OnRecButtonClick();
    button->SetCountingIn(true);
    Frames(10);
    button->OnRecButtonClick();
    EXPECT_FALSE(button->IsRecording());
    EXPECT_FALSE(button->IsCountingIn());
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(IconIs(button->InactiveColor));
    EXPECT_EQ(timer->GetText(), "00:00:00");
}

class Shake : public SceneTest {};

TEST_F(Shake, MovesSidewaysForASecondThenRestsExactly) {
    scene::SceneObject* panel = scene::SceneObject::Create("Panel");
    panel->Rect().anchoredPosition = {40, 80};
    auto* shake = panel->AddComponent<recordings::ShakeAnim>();
    shake->speed = 50;
    shake->amount = 20;
    Frames(1);
    // The rest position is read from the canvas pivot, the point on which the sideways movement is
    // measured, rather than taken from the anchored position.
    const float restX = panel->Rect().CanvasPivot().x;
    const float restY = panel->Rect().CanvasPivot().y;

    const double start = core::FrameClock::Instance().TimeSinceStart();
    core::Task<void> task = shake->Shake();
    float widest = 0;
    double doneAt = -1;
    // Bounded at 120 frames, 2 s at 60 frames a second, so a shake that never ends fails the
    // checks below instead of hanging the test.
    for (int i = 0; i < 120 && doneAt < 0; ++i) {
        Frames(1);
        widest = std::max(widest, std::fabs(panel->Rect().CanvasPivot().x - restX));
        // The offset may not pass the amount of 20; the extra 0.01 allows for float rounding.
        EXPECT_LE(std::fabs(panel->Rect().CanvasPivot().x - restX), 20.01f);
        EXPECT_EQ(panel->Rect().CanvasPivot().y, restY);
        if (task.IsDone())
            doneAt = core::FrameClock::Instance().TimeSinceStart() - start;
    }
    EXPECT_GT(widest, 15.0f);
    EXPECT_GE(doneAt, 1.0);
    // The end is noticed at a poll and not in the very frame, so up to about 0.12 s over the
    // second is accepted.
    EXPECT_LE(doneAt, 1.12);
    // Compared exactly: the position has to be put back, not merely left near where it was, or
    // repeated shakes would make the panel drift.
    EXPECT_EQ(panel->Rect().anchoredPosition.x, 40.0f);
    EXPECT_EQ(panel->Rect().anchoredPosition.y, 80.0f);
}

TEST_F(Shake, HidingTheObjectEndsTheShakeAtRest) {
    scene::SceneObject* panel = scene::SceneObject::Create("Panel");
    auto* shake = panel->AddComponent<recordings::ShakeAnim>();
    shake->speed = 50;
    shake->amount = 20;
    Frames(1);
    core::Task<void> task = shake->Shake();
    // Hidden five frames in, long before the second is over, so the task can be done below only
    // because the object went inactive.
    Frames(5);
    panel->SetActive(false);
    Frames(7);  // the next poll
    EXPECT_TRUE(task.IsDone());
    EXPECT_EQ(panel->Rect().anchoredPosition.x, 0.0f);
}

}  // namespace
