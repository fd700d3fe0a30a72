// The preset loading scene when something other than the preset's own content fails: the
// settings store refuses to remember the loaded label, or the content catalogue cannot
// be read when the scene starts.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "ScreensFixture.h"
#include "core/Log.h"
#include "os/KeyValueStore.h"
#include "scene/SceneManager.h"
#include "screens/PresetLoadingSceneController.h"
#include "settings/CommonTools.h"
#include "settings/GlobalSettings.h"
#include "ui/Text.h"

namespace screenstest {
namespace {

using screens::PresetLoadingSceneController;

class LoadingSceneFailuresTest : public ScreensFixture {
  protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        os::KeyValueStore::Instance().DeleteKey(
            PresetLoadingSceneController::PP_PREFIX_LAST_LOADED);
    }
    void TearDown() override {
        Sql("DROP TRIGGER IF EXISTS refuse_last_loaded");
        ScreensFixture::TearDown();
    }
    // Runs a statement on the app's own settings database, beside the store's connection.
    static void Sql(const char* statement) {
        std::filesystem::path file = os::KeyValueStore::Instance().File();
        ASSERT_FALSE(file.empty()) << "the store runs in memory";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        int rc = sqlite3_exec(db, statement, nullptr, nullptr, &error);
        std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }
    std::string ActiveScene() { return scene::SceneManager::Instance().ActiveScene().Name(); }
};

TEST_F(LoadingSceneFailuresTest, AStoreThatCannotRememberTheLabelStillOpensTheMainScene) {
    AddLocalPreset("t", "Test Kit", 120, StandardGrid());
    Publish("t");
    settings::CommonTools::SetIntent("t");
    // Every write of the label fails, as on a full disk.
    Sql("CREATE TRIGGER refuse_last_loaded BEFORE INSERT ON settings "
        "WHEN NEW.key = 'last_loaded_preset_label' BEGIN SELECT RAISE(ABORT, 'disk is full'); "
        "END");
    core::LogCapture log;
    scene::SceneManager::Instance().OpenScene("PresetLoadingScene");
    ASSERT_TRUE(FramesUntil([&] { return ActiveScene() == "MainScene"; }))
        << "the failed write ended the loading scene's flow";
    EXPECT_TRUE(log.ContainsSubstring("last_loaded_preset_label"))
        << "the failed write is not logged";
    EXPECT_FALSE(log.ContainsSubstring("unhandled error"));
    EXPECT_FALSE(
        os::KeyValueStore::Instance().HasKey(PresetLoadingSceneController::PP_PREFIX_LAST_LOADED));
}

TEST_F(LoadingSceneFailuresTest, AnUnreadableCatalogueTakesTheFailurePathAndRecovers) {
    AddLocalPreset("t", "Test Kit", 120, StandardGrid());
    Publish("t");
    settings::CommonTools::SetIntent("t");
    // The settings assets are read already; only the loader's catalogue goes missing.
    ASSERT_NE(settings::GlobalSettings::Instance().DefaultPreset(), nullptr);
    const std::filesystem::path catalogue = _content / "catalog.json";
    const std::filesystem::path away = _content / "catalog.json.away";
    std::filesystem::rename(catalogue, away);
    core::LogCapture log;
    scene::SceneManager::Instance().OpenScene("PresetLoadingScene");
    auto* controller = Get<PresetLoadingSceneController>("PresetLoadingScene");
    auto* message = Get<ui::Text>("PresetLoadingScene/Message");
    ASSERT_TRUE(FramesUntil([&] {
        return log.Contains(core::LogLevel::Error, "loading last loaded");
    })) << "the scene stays at its loading message";
    EXPECT_EQ(message->GetText(), controller->MessageLoadingLastLoaded);
    EXPECT_FALSE(log.ContainsSubstring("unhandled error"));
    // The catalogue is back: a later attempt loads the preset.
    std::filesystem::rename(away, catalogue);
    ASSERT_TRUE(FramesUntil([&] { return ActiveScene() == "MainScene"; }));
    EXPECT_EQ(os::KeyValueStore::Instance().GetString(
                  PresetLoadingSceneController::PP_PREFIX_LAST_LOADED),
              "t");
}

}  // namespace
}  // namespace screenstest
