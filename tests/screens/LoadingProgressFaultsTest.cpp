// The loading scene's progress bar against a server that sends nothing, or half of each
// sample and then nothing: the bar shows the bytes that arrived and does not creep on
// while nothing more comes.

#include <gtest/gtest.h>

#include <algorithm>

#include "ScreensFixture.h"
#include "content/Addressables.h"
#include "content/RemoteStorage.h"
#include "os/KeyValueStore.h"
#include "scene/SceneManager.h"
#include "screens/PresetLoadingSceneController.h"
#include "settings/CommonTools.h"
#include "support/TestHttpServer.h"
#include "ui/Slider.h"

namespace screenstest {
namespace {

using Mode = testsupport::TestHttpServer::Mode;

class LoadingProgressFaults : public ScreensFixture {
  protected:
    // A preset of three 1000-byte remote samples, served by `server` in `mode`, with no
    // stall check or deadline: only what the server sends moves the load.
    void Serve(const std::string& label, Mode mode) {
        AddUnreachablePreset(label);
        Publish(label);
        os::KeyValueStore::Instance().DeleteKey(
            screens::PresetLoadingSceneController::PP_PREFIX_LAST_LOADED);
        for (int i = 0; i < 3; ++i) {
            const std::string path = "/base/presets/" + label + "/0" + std::to_string(i) + ".ogg";
            server.SetFile(path, std::vector<uint8_t>(1000, static_cast<uint8_t>(i)));
            server.SetMode(path, mode);
        }
        content::AddressableConfig config = content::Addressables::Default().Config();
        config.remoteBase = server.BaseUrl() + "/base";
        config.stallTimeoutMs = 0;
        config.labelDeadlineMs = 0;
        auto loader = std::make_shared<content::Addressables>(config);
        content::RemoteStorage(config).Connect(*loader);
        content::Addressables::SetDefault(loader);
        settings::CommonTools::SetIntent(label);
        scene::SceneManager::Instance().OpenScene("PresetLoadingScene");
    }
    ui::Slider* Bar() { return Get<ui::Slider>("PresetLoadingScene/Progress"); }
    screens::PresetLoadingSceneController* Controller() {
        return Get<screens::PresetLoadingSceneController>("PresetLoadingScene");
    }
    void TearDown() override {
        server.Stop();
        ScreensFixture::TearDown();
    }

    testsupport::TestHttpServer server;
};

TEST_F(LoadingProgressFaults, TheBarFollowsTheBytesAndStaysPutWithoutThem) {
    const struct {
        const char* name;
        Mode mode;
        uint64_t bytes;  // what the server sends of the 3000 before it goes quiet
    } cases[] = {
        {"silent after headers", Mode::HeadersOnly, 0},
        {"half of each body", Mode::Gated, 1500},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = server.TotalRequests();
        Serve("kit" + std::to_string(n++), c.mode);
        ASSERT_TRUE(FramesUntil([&] {
            return Controller()->LoadingTask() && server.TotalRequests() >= before + 3 &&
                   Controller()->LoadingTask()->ReceivedBytes() >= c.bytes;
        }));
        Frames(10);
        const float settled = Bar()->Value();
        const float real = static_cast<float>(c.bytes) / 3000.0f;
        EXPECT_GE(settled, real);
        EXPECT_LE(settled, real + screens::PresetLoadingSceneController::kMaxSimLead + 1e-6f);
        // Ten seconds more of frames with nothing arriving: the bar does not move.
        float highest = settled;
        for (int i = 0; i < 600; ++i) {
            Frame();
            highest = std::max(highest, Bar()->Value());
        }
        EXPECT_EQ(highest, settled) << "the bar crept on without data";
        EXPECT_TRUE(Controller()->IsLoading());
        EXPECT_EQ(scene::SceneManager::Instance().ActiveScene().Name(), "PresetLoadingScene");
    }
}

}  // namespace
}  // namespace screenstest
