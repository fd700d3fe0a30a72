#pragma once
// The consent service and its start dialog in virtual time: a private data directory (the
// key/value store), the start-up scene as authored (data/scenes/InitScene.json) with the
// app's builtin icons, and a local geo-IP server that LOOPGRID_GEOIP_URL points at.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/Task.h"
#include "framework/ServiceInitResult.h"
#include "services/GDPRService.h"
#include "services/GDPRStartDialogController.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace consenttest {

class ConsentFixture : public ::testing::Test {
  protected:
    static constexpr const char* kDialog = "InitScene/ConsentDialog";
    static constexpr const char* kMainPanel = "InitScene/ConsentDialog/MainPanel";
    static constexpr const char* kPurposesPanel = "InitScene/ConsentDialog/PurposesPanel";

    void SetUp() override;
    void TearDown() override;

    // The geo-IP reply for GET /json.
    void Reply(const std::string& body);
    // Points the lookup at an address where nothing listens.
    void ServerDown();

    void Frames(int n);
    // Runs frames until the task is done or the start dialog shows (wall-clock bounded: the
    // lookup runs on a worker).
    bool RunUntilDoneOrDialog(const core::Task<framework::ServiceInitResult>& task);
    bool DialogShown() const;
    // Turns the toggles to these states as the user would and presses OK; then runs frames
    // until the dialog has closed.
    void Confirm(bool advertising, bool support);

    services::GDPRStartDialogController& Dialog() const;
    services::GDPRService& Service() const { return services::GDPRService::Instance(); }
    // Stored integer, or nullopt when the key is absent.
    static std::optional<int64_t> Stored(const char* key);
    static void Store(const char* key, int64_t value);

    testsupport::TempDir data;
    std::unique_ptr<testsupport::TestHttpServer> server;
};

}  // namespace consenttest
