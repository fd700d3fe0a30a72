/*
 * Loads the authored start scene against a local HTTP server, so that the consent flow can run
 * without the network or a user. SetUp prepares the data directory, the server address, the
 * component types and the image resolver, and opens the scene last because loading depends on
 * them. A test then chooses the server's answer, starts the flow, advances it with Frames() or
 * RunUntilDoneOrDialog(), answers through Confirm(), and reads the result with Stored().
 */
#include "ConsentFixture.h"

#include <stdlib.h>

#include <filesystem>

#include "app/BuiltinImages.h"
#include "core/MainLoop.h"
#include "gfx/Image.h"
#include "os/DataDir.h"
#include "os/KeyValueStore.h"
#include "scene/AssetRef.h"
#include "scene/ComponentRegistry.h"
#include "scene/PointerEvent.h"
#include "scene/SceneManager.h"
#include "services/ServicesComponents.h"
#include "support/RealWork.h"
#include "ui/Button.h"
#include "ui/RegisterComponents.h"
#include "widgets/RegisterComponents.h"

namespace fs = std::filesystem;

namespace consenttest {

namespace {

// The scene's start-up controller belongs to the screens above this layer; a stand-in that
// does nothing lets the authored scene load here, so the dialog is driven by the tests alone.
class InitSceneControllerStandIn : public scene::Component {
  public:
    // Gives the field registered below a member to bind to; nothing reads it.
    scene::Ref<services::GDPRStartDialogController> gdprStartDialogController;
};

// The registry outlives a single test, so the name is looked up first and registered only once. A
// controller already registered under that name is left alone.
void RegisterStandIns() {
    auto& registry = scene::ComponentRegistry::Instance();
    if (!registry.Find("InitSceneController"))
        registry.Register<InitSceneControllerStandIn>("InitSceneController")
            .Field("gdprStartDialogController",
                   &InitSceneControllerStandIn::gdprStartDialogController);
}

}  // namespace

void ConsentFixture::SetUp() {
    os::SetDataDirOverride(data.Path());
    server = std::make_unique<testsupport::TestHttpServer>();
    setenv(services::GDPRService::GEOIP_URL_ENV, server->BaseUrl().c_str(), 1);
    ui::RegisterComponents();
    widgets::RegisterComponents();
    services::RegisterComponents();
    RegisterStandIns();
    // Only images are resolved; any other asset type gets null.
    scene::AssetRef::SetResolver(
        [](const std::string& key, std::type_index type) -> std::shared_ptr<const void> {
            if (type == std::type_index(typeid(gfx::Image)))
                return app::BuiltinImages::Get(key);
            return nullptr;
        });
    auto& scenes = scene::SceneManager::Instance();
    scenes.ResetForTests();
    scenes.AddSearchPath(fs::path(LOOPGRID_SOURCE_DIR) / "data" / "scenes");
    scenes.OpenScene("InitScene");
    // A fatal failure in SetUp makes gtest skip the test body, so Dialog() is not called without
    // its object.
    ASSERT_NE(scenes.FindObject(kDialog), nullptr);
}

// The scene goes first so that an open dialog ends its flow, and the server stays up until pending
// flows have settled.
void ConsentFixture::TearDown() {
    scene::SceneManager::Instance().Shutdown();
    // A dialog a test left open is gone now; its flow ends at the wait's next poll.
    testsupport::SettlePendingFlows();
    scene::SceneManager::Instance().ResetForTests();
    scene::AssetRef::SetResolver(nullptr);
    unsetenv(services::GDPRService::GEOIP_URL_ENV);
    server.reset();
    os::SetDataDirOverride({});
}

void ConsentFixture::Reply(const std::string& body) {
    server->SetFile("/json", std::vector<uint8_t>(body.begin(), body.end()));
    server->SetMode("/json", testsupport::TestHttpServer::Mode::Serve);
}

// The address is read while the server still runs and set again after the stop, so requests go
// where nothing answers.
void ConsentFixture::ServerDown() {
    const std::string url = server->BaseUrl();
    server->Stop();
    setenv(services::GDPRService::GEOIP_URL_ENV, url.c_str(), 1);
}

void ConsentFixture::Frames(int n) {
    // Flows resume in the main loop first, and the components then update with what they changed.
    for (int i = 0; i < n; ++i) {
        core::MainLoop::RunFrame();
        scene::SceneManager::Instance().UpdateAll();
    }
}

// Stops at whichever comes first; the caller can tell them apart with IsDone() or DialogShown().
bool ConsentFixture::RunUntilDoneOrDialog(const core::Task<framework::ServiceInitResult>& task) {
    return testsupport::RunFramesUntil([&] { return task.IsDone() || DialogShown(); },
                                       [this] { Frames(1); });
}

bool ConsentFixture::DialogShown() const {
    scene::SceneObject* page = scene::SceneManager::Instance().FindObject(kMainPanel);
    return page && page->ActiveInHierarchy();
}

// Needs the scene to be open: neither the object nor the component is checked for null.
services::GDPRStartDialogController& ConsentFixture::Dialog() const {
    auto* o = scene::SceneManager::Instance().FindObject(kDialog);
    return *o->GetComponent<services::GDPRStartDialogController>();
}

void ConsentFixture::Confirm(bool advertising, bool support) {
    auto& d = Dialog();
    // A press flips the toggle, so it is sent only when the state differs. The result is the same
    // whatever was set before.
    auto set = [](widgets::MyImageToggleButton* toggle, bool on) {
        if (toggle->IsActive() != on)
            toggle->OnPointerDown(scene::PointerEvent{});
    };
    set(d.AdvToggle.Get(), advertising);
    set(d.SupportToggle.Get(), support);
    set(d.PPToggle.Get(), true);
    d.OkButton->Click();
    // Eight frames at 60 per second are about 133 ms.
    Frames(8);  // the next 100 ms poll
}

std::optional<int64_t> ConsentFixture::Stored(const char* key) {
    auto& store = os::KeyValueStore::Instance();
    // Checked first so that a missing key gives nullopt and cannot be confused with a stored -1.
    if (!store.HasKey(key))
        return std::nullopt;
    return store.GetInt(key, -1);
}

void ConsentFixture::Store(const char* key, int64_t value) {
    os::KeyValueStore::Instance().SetInt(key, value);
}

}  // namespace consenttest
