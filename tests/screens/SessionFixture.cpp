/*
 * Adds to the screen tests the state a session keeps outside its scenes: a data directory, the
 * clip player's mixer and the analytics backends. Reported events pass through a recorder into
 * `events`, which grows over the whole test, so counts are running totals.
 */
#include "SessionFixture.h"

#include <functional>
#include <memory>
#include <utility>

#include "os/ClipPlayer.h"
#include "os/DataDir.h"
#include "os/Share.h"
#include "recordings/AudioPlayerService.h"
#include "services/AnalyticsPlatform.h"
#include "services/SecondaryAnalyticsBackend.h"

namespace screenstest {

namespace {

class EventRecorder : public services::SecondaryAnalyticsBackend {
  public:
    explicit EventRecorder(std::function<void(std::string, services::AnalyticsParameters)> sink)
        : _sink(std::move(sink)) {}
    void ReportEvent(const std::string& name,
                     const services::AnalyticsParameters& parameters) override {
        _sink(name, parameters);
    }
    void Flush() override {}

  private:
    std::function<void(std::string, services::AnalyticsParameters)> _sink;
};

}  // namespace

void SessionFixture::SetUp() {
    // The base goes first because it creates `_system`, which the clip player is given below.
    ScreensFixture::SetUp();
    os::SetDataDirOverride(data.Path());
    os::ClipPlayer::SetSystem(_system.get());
    os::Share::ClearSharedRequests();
    services::AnalyticsPlatform::SetBackends(
        nullptr,
        std::make_shared<EventRecorder>([this](std::string name, services::AnalyticsParameters p) {
            events.push_back({std::move(name), std::move(p)});
        }),
        nullptr);
}

void SessionFixture::TearDown() {
    // The base still runs frames while flows end, so the recorder and the data directory stay in
    // place until it returns. `_system` is stopped by then but still owned by the fixture, so the
    // player's pointer remains valid.
    ScreensFixture::TearDown();
    recordings::AudioPlayerService::Instance().Stop();
    os::ClipPlayer::SetSystem(nullptr);
    services::AnalyticsPlatform::SetBackends(nullptr, nullptr, nullptr);
    os::Share::ClearSharedRequests();
    os::SetDataDirOverride({});
}

bool SessionFixture::Active(const std::string& path) const {
    scene::SceneObject* o = Find(path);
    return o && o->ActiveInHierarchy();
}

int SessionFixture::Count(const std::string& eventName) const {
    int n = 0;
    for (const Event& e : events)
        n += e.name == eventName;
    return n;
}

}  // namespace screenstest
