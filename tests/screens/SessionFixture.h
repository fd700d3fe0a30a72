#pragma once
// The screens fixture with what a whole session of the app has besides: a private data
// directory (records, the settings store), the shared player on the test's mixer, and the
// analytics events the screens send.

#include <string>
#include <vector>

#include "ScreensFixture.h"
#include "services/AnalyticsParameters.h"
#include "support/TempDir.h"

namespace screenstest {

class SessionFixture : public ScreensFixture {
  protected:
    struct Event {
        std::string name;
        services::AnalyticsParameters parameters;
    };

    void SetUp() override;
    void TearDown() override;

    bool Active(const std::string& path) const;
    // How many times the event was sent so far.
    int Count(const std::string& eventName) const;

    testsupport::TempDir data;
    std::vector<Event> events;
};

}  // namespace screenstest
