// The preset loading scene in virtual time: the label it picks, the stored last-loaded
// label, and the retry chain (last loaded, then default) with its 1000 ms and 2500 ms
// pauses, against remote content whose server refuses connections.

#include <gtest/gtest.h>

#include <algorithm>

#include "ScreensFixture.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "framework/ToolBox.h"
#include "os/KeyValueStore.h"
#include "scene/SceneManager.h"
#include "screens/PresetLoadingSceneController.h"
#include "services/AnalyticsEvents.h"
#include "services/AnalyticsPlatform.h"
#include "services/SecondaryAnalyticsBackend.h"
#include "settings/CommonTools.h"
#include "settings/Intent.h"
#include "ui/Slider.h"
#include "ui/Text.h"

namespace screenstest {
namespace {

using screens::PresetLoadingSceneController;

// Publishes local or unreachable presets, opens PresetLoadingScene and steps frames until enough
// loads have started or MainScene is active. While it runs, the Recorder turns analytics events
// into entries of _attempts, which the tests then read for the order of labels and the pauses
// between them. Stored label, Intent and published content have to be in place before the scene
// opens.
class LoadingSceneTest : public ScreensFixture {
  protected:
    // One load, added when its started event arrives. Both times come from the frame clock, in
    // seconds, so -1 cannot be mistaken for a real time.
    struct Attempt {
        std::string label;
        double started;   // when its load began
        double finished;  // when its failure was reported (-1: not yet)
    };

    // Notes the loading scene's analytics events with the frame clock's time of the call.
    class Recorder : public services::SecondaryAnalyticsBackend {
      public:
        // Keeps only a raw pointer, so the vector must outlive every event reported to this
        // backend.
        explicit Recorder(std::vector<Attempt>* attempts) : _attempts(attempts) {}
        void ReportEvent(const std::string& name,
                         const services::AnalyticsParameters& parameters) override {
            // Read once, so the event is stamped with the time of the call and not of a later
            // frame.
            double now = core::FrameClock::Instance().TimeSinceStart();
            if (name == services::AnalyticsEvents::LAUNCHPAD_LOADING_PRESET_STARTED)
                _attempts->push_back({parameters.at(0).second, now, -1});
            else if (name ==
                         services::AnalyticsEvents::PRESET_MANAGER_DOWNLOAD_PRESET_FINISHED_ERR &&
                     !_attempts->empty())
                _attempts->back().finished = now;
        }
        void Flush() override {}

      private:
        std::vector<Attempt>* _attempts;
    };

    void SetUp() override {
        ScreensFixture::SetUp();
        // The store is a singleton, so a label kept from an earlier test would otherwise change
        // which preset is picked.
        os::KeyValueStore::Instance().DeleteKey(
            PresetLoadingSceneController::PP_PREFIX_LAST_LOADED);
        services::AnalyticsPlatform::SetBackends(nullptr, std::make_shared<Recorder>(&_attempts),
                                                 nullptr);
    }
    void TearDown() override {
        // The recorder points into this fixture, so it is detached before the fixture goes away.
        services::AnalyticsPlatform::SetBackends(nullptr, nullptr, nullptr);
        ScreensFixture::TearDown();
    }
    PresetLoadingSceneController* Controller() {
        return Get<PresetLoadingSceneController>("PresetLoadingScene");
    }
    std::string ActiveScene() { return scene::SceneManager::Instance().ActiveScene().Name(); }

    // Runs the scene until more than `count` loads have started (or the main scene opened).
    const std::vector<Attempt>& RunAttempts(size_t count) {
        // The count is exceeded, not reached: RunAttempts(5) waits for the sixth start, by which
        // time five loads have ended. The result of the wait is dropped, so callers must check the
        // size themselves.
        FramesUntil([&] { return _attempts.size() > count || ActiveScene() == "MainScene"; });
        return _attempts;
    }

    std::vector<Attempt> _attempts;
};

TEST_F(LoadingSceneTest, SuccessStoresTheLabelAndOpensTheMainScene) {
    AddLocalPreset("t", "Test Kit", 120, StandardGrid());
    Publish("t");
    scene::SceneManager::Instance().OpenScene("PresetLoadingScene");
    auto* message = Get<ui::Text>("PresetLoadingScene/Message");
    EXPECT_EQ(message->GetText(), Controller()->MessageLoading);
    auto* progress = Get<ui::Slider>("PresetLoadingScene/Progress");
    std::vector<float> values;
    // Subscribed before the test steps any frames, so the values set during loading are collected.
    progress->OnValueChanged.Subscribe([&](float v) { values.push_back(v); });
    ASSERT_TRUE(FramesUntil([&] { return ActiveScene() == "MainScene"; }));
    ASSERT_FALSE(values.empty());
    // The maximum is checked, not the last value, so the test does not depend on what the bar does
    // after filling.
    float maxProgress = *std::max_element(values.begin(), values.end());
    EXPECT_FLOAT_EQ(maxProgress, 1.0f) << "the bar reaches 1 before the main scene opens";
    EXPECT_EQ(os::KeyValueStore::Instance().GetString(
                  PresetLoadingSceneController::PP_PREFIX_LAST_LOADED),
              "t");
    // This test never calls SetIntent, so the Intent found here shows what the load handed to the
    // main scene.
    auto intent = framework::ToolBox::Get<settings::Intent>();
    ASSERT_NE(intent, nullptr);
    EXPECT_EQ(intent->GetExtraAs<settings::PresetMetaPtr>(settings::Intent::EXTRA_META)->Label,
              "t");
}

// RetryCount 2, everything unreachable: the chosen preset, then the stored last preset
// twice (1000 ms after each failure), then the default preset 2500 ms after a failure,
// and the default again after every further failure.
TEST_F(LoadingSceneTest, RetryChainWithTwoRetries) {
    for (const char* label : {"chosen", "last", "fallback"})
        AddUnreachablePreset(label);
    Publish("fallback");
    os::KeyValueStore::Instance().SetString(PresetLoadingSceneController::PP_PREFIX_LAST_LOADED,
                                            "last");
    settings::CommonTools::SetIntent("chosen");
    // Capturing starts before the scene opens, so the log lines of the first failure are counted
    // too.
    core::LogCapture log;
    scene::SceneManager::Instance().OpenScene("PresetLoadingScene");
    ASSERT_EQ(Controller()->RetryCount, 2) << "the authored scene's retry count";
    // A copy, because the list is trimmed below while failures is counted from all of it.
    std::vector<Attempt> a = RunAttempts(5);
    // A load refused by the loader's back-off fails at once, so the sixth may have failed
    // already: every reported failure logs its two lines.
    const auto failures =
        std::count_if(a.begin(), a.end(), [](const Attempt& t) { return t.finished >= 0; });
    // Only ever shortens the list; with fewer than six attempts the size stays as it is and the
    // assertion below reports it.
    a.resize(std::min<size_t>(a.size(), 6));
    ASSERT_EQ(a.size(), 6u);
    const char* expected[] = {"chosen", "last", "last", "fallback", "fallback", "fallback"};
    // pause[i - 1] lies between the failure of attempt i - 1 and the start of attempt i, so six
    // attempts have five pauses.
    const double pause[] = {1.0, 1.0, 2.5, 2.5, 2.5};
    const double frame = 1.0 / 60.0;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].label, expected[i]) << "attempt " << i;
        if (i == 0)
            continue;
        double gap = a[i].started - a[i - 1].finished;
        // The small tolerance absorbs floating-point rounding. The upper bound allows two frames,
        // since time advances in frame steps: a 2.5 s pause may measure up to about 2.533 s.
        EXPECT_GE(gap, pause[i - 1] - 1e-9) << "attempt " << i;
        EXPECT_LE(gap, pause[i - 1] + 2 * frame) << "attempt " << i;
    }
    // Attempts 0 to 4 must have failed for the sixth to start; the sixth makes it 6 if it failed
    // at once.
    EXPECT_GE(failures, 5);
    EXPECT_EQ(log.Count(core::LogLevel::Error, "asset not loaded: Failed"), failures);
    EXPECT_EQ(log.Count(core::LogLevel::Error, "loading last loaded"), failures);
    EXPECT_EQ(os::KeyValueStore::Instance().GetString(
                  PresetLoadingSceneController::PP_PREFIX_LAST_LOADED),
              "last")
        << "a failure never changes the stored label";
}

TEST_F(LoadingSceneTest, RetryCountZeroGoesStraightToTheDefault) {
    for (const char* label : {"chosen", "fallback"})
        AddUnreachablePreset(label);
    AddLocalPreset("t", "Test Kit", 120, StandardGrid());
    Publish("t");
    settings::CommonTools::SetIntent("chosen");
    scene::SceneManager::Instance().OpenScene("PresetLoadingScene");
    // The controller exists only once the scene is open, so the count is changed here, before the
    // test steps a frame and the first failure can be handled.
    Controller()->RetryCount = 0;
    auto* message = Get<ui::Text>("PresetLoadingScene/Message");
    std::vector<Attempt> a = RunAttempts(1);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].label, "chosen");
    EXPECT_EQ(a[1].label, "t");
    // With no retries the 1000 ms step is skipped, and the first failure is followed directly by
    // the 2.5 s pause.
    double gap = a[1].started - a[0].finished;
    EXPECT_GE(gap, 2.5 - 1e-9);
    EXPECT_LE(gap, 2.5 + 2.0 / 60.0);
    // Read before waiting for MainScene, because the text belongs to the loading scene.
    EXPECT_EQ(message->GetText(), Controller()->MessageLoadingDefaultPreset);
    ASSERT_TRUE(FramesUntil([&] { return ActiveScene() == "MainScene"; }));
    EXPECT_EQ(os::KeyValueStore::Instance().GetString(
                  PresetLoadingSceneController::PP_PREFIX_LAST_LOADED),
              "t");
    auto intent = framework::ToolBox::Get<settings::Intent>();
    EXPECT_EQ(intent->GetExtraAs<settings::PresetMetaPtr>(settings::Intent::EXTRA_META)->Label, "t")
        << "the main scene shows the preset that finally loaded";
}

// The stored label "u" differs from the default "t", so the first attempt tells which of the two
// was picked.
TEST_F(LoadingSceneTest, WithoutIntentTheStoredLabelIsLoaded) {
    AddLocalPreset("t", "Test Kit", 120, StandardGrid());
    AddLocalPreset("u", "Other Kit", 100, StandardGrid());
    Publish("t");
    os::KeyValueStore::Instance().SetString(PresetLoadingSceneController::PP_PREFIX_LAST_LOADED,
                                            "u");
    scene::SceneManager::Instance().OpenScene("PresetLoadingScene");
    std::vector<Attempt> a = RunAttempts(0);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].label, "u");
}

}  // namespace
}  // namespace screenstest
