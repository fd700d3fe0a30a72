// An imported kit is content like a shipped one: listed after the shipped presets, loaded
// by its label through the addressable loader with every file checked against its own
// catalogue, and left out (logged) when its catalogue breaks the rules.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "content/Addressables.h"
#include "content/KitCatalogs.h"
#include "content/Sha256.h"
#include "core/Log.h"
#include "kits/KitImporter.h"
#include "kits/KitStore.h"
#include "kits/SoundFiles.h"
#include "settings/SettingsAssets.h"
#include "support/RealWork.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class KitLoad : public testing::Test {
  protected:
    KitLoad() {
        // A content directory with one shipped preset's meta and the preset list.
        AddShipped("house/meta", "presets/house/meta.json",
                   R"({"Label":"house","PresetName":"Deep House","Cover":"house/cover",)"
                   R"("PadGrid":"house/grid","Bpm":125})",
                   {"house"});
        AddShipped("PresetMetaList", "PresetMetaList.json", R"({"presets":["house/meta"]})", {});
        std::ofstream(Shipped() / "catalog.json")
            << nlohmann::json({{"version", 1}, {"assets", assets}}).dump();
        settings::SettingsAssets::SetContentDir(Shipped());
        fs::create_directories(dir / "in");
        kitstest::WriteWav16(dir / "in" / "groove.wav", kitstest::Tone{4.0});
        kitstest::WriteWav16(dir / "in" / "bass.wav", kitstest::Tone{8.0, 44100, 2, 55});
        kitstest::WriteWav16(dir / "in" / "hit.wav", kitstest::Tone{0.3, 44100, 1, 880});
        kits::ImportRequest r;
        r.inputs = {dir / "in"};
        r.name = "Mine";
        r.kitsDir = Kits();
        imported = kits::ImportKit(r);
        settings::SettingsAssets::SetKitsDir(Kits());
    }
    ~KitLoad() override {
        settings::SettingsAssets::SetKitsDir({});
        settings::SettingsAssets::SetContentDir({});
    }
    fs::path Shipped() const { return dir / "content"; }
    void AddShipped(const std::string& key, const std::string& location, const std::string& text,
                    std::vector<std::string> labels) {
        fs::create_directories((Shipped() / location).parent_path());
        std::ofstream(Shipped() / location) << text;
        assets.push_back({{"key", key},
                          {"kind", "settings"},
                          {"labels", labels},
                          {"location", location},
                          {"size", text.size()},
                          {"sha256", content::Sha256::Hex(text.data(), text.size())}});
    }
    fs::path Kits() const { return dir / "kits"; }
    content::AddressableConfig Config() const {
        content::AddressableConfig c;
        c.contentDir = Shipped().string();
        c.cacheDir = (dir / "cache").string();
        c.kitsDir = Kits().string();
        return c;
    }

    testsupport::TempDir dir;
    nlohmann::json assets = nlohmann::json::array();
    kits::ImportResult imported;
};

TEST_F(KitLoad, ListedAfterTheShippedKitsAndLoadedByItsLabel) {
    const auto list = settings::SettingsAssets::LoadPresetMetaList("PresetMetaList");
    ASSERT_EQ(list->presets.size(), 2u);
    EXPECT_EQ(list->presets[0]->Label, "house");
    EXPECT_EQ(list->presets[1]->Label, "user-mine");
    EXPECT_EQ(list->presets[1]->PresetName, "Mine");
    EXPECT_EQ(list->presets[1]->Bpm, 120);

    content::Addressables loader(Config());
    auto load = loader.LoadLabel("user-mine");
    ASSERT_TRUE(testsupport::RunFramesUntil(
        [&] { return load->Status() != content::OperationStatus::None; }));
    ASSERT_EQ(load->Status(), content::OperationStatus::Succeeded) << load->Error();
    // Three sounds and the silence the 45 empty pads play.
    EXPECT_EQ(load->Assets().size(), 4u);
    EXPECT_EQ(loader.ReadSettings("user-mine/meta")["PadGrid"], "user-mine/grid");
    EXPECT_EQ(fs::path(loader.LocalPath("user-mine/grid")), Kits() / "user-mine" / "grid.json");

    // The grid: 48 sound pads referring to the kit's samples, loops and one-shots as planned.
    std::ifstream in(Kits() / "user-mine" / "grid.json");
    const nlohmann::json grid = nlohmann::json::parse(in);
    const auto& refs = grid["components"][0]["fields"]["SoundReferences"];
    ASSERT_EQ(refs.size(), 48u);
    EXPECT_EQ(refs[0]["asset"], "user-mine/sample/00");
    EXPECT_EQ(refs[47]["asset"], "user-mine/sample/silence");
    EXPECT_EQ(grid["children"][0]["components"][1]["type"], "LoopPadAsset");
    EXPECT_EQ(grid["children"][8]["components"][1]["type"], "LoopPadAsset");  // channel 2
}

TEST_F(KitLoad, ADamagedFileFailsItsChecksLikeAShippedOne) {
    const fs::path sample = Kits() / "user-mine" / "samples" / "00-bass.ogg";
    ASSERT_TRUE(fs::exists(sample));
    {
        std::fstream f(sample, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(200);
        f.put('\x7f');
    }
    core::LogCapture log;
    content::Addressables loader(Config());
    auto load = loader.LoadLabel("user-mine");
    ASSERT_TRUE(testsupport::RunFramesUntil(
        [&] { return load->Status() != content::OperationStatus::None; }));
    EXPECT_EQ(load->Status(), content::OperationStatus::Failed);
    EXPECT_NE(load->Error().find("SHA-256 mismatch"), std::string::npos) << load->Error();
}

// A kit deleted and imported again under its name: once the catalogue is read again,
// its keys give the new files, while whoever holds the old bytes keeps them.
TEST_F(KitLoad, AKitImportedAgainUnderItsNameGivesTheNewFiles) {
    content::Addressables loader(Config());
    auto first = loader.LoadBytes("user-mine/sample/00");
    ASSERT_TRUE(testsupport::RunFramesUntilDone(first));
    const content::BytesPtr old = first.Result();

    kits::KitStore(Kits()).Delete("user-mine");
    kitstest::WriteWav16(dir / "in" / "bass.wav", kitstest::Tone{8.0, 44100, 2, 82});
    kits::ImportRequest r;
    r.inputs = {dir / "in"};
    r.name = "Mine";
    r.kitsDir = Kits();
    kits::ImportKit(r);

    auto reading = loader.ReloadCatalog();
    ASSERT_TRUE(testsupport::RunFramesUntilDone(reading));
    auto again = loader.LoadBytes("user-mine/sample/00");
    ASSERT_TRUE(testsupport::RunFramesUntilDone(again));
    ASSERT_TRUE(again.IsSucceeded());
    EXPECT_NE(*again.Result(), *old);
    EXPECT_EQ(loader.GetCatalog().Find("user-mine/sample/00")->sha256,
              content::Sha256::Hex(again.Result()->data(), again.Result()->size()));
}

// A kit's catalogue may only name its own assets: one reaching for a shipped key (or
// carrying another label) is left out, and the shipped kits still load.
TEST_F(KitLoad, AKitClaimingAnotherKitsAssetsIsLeftOut) {
    const fs::path catalog = Kits() / "user-mine" / "catalog.json";
    nlohmann::json c;
    {
        std::ifstream in(catalog);
        c = nlohmann::json::parse(in);
    }
    c["assets"][0]["key"] = "house/meta";
    std::ofstream(catalog) << c.dump();
    core::LogCapture log;
    EXPECT_TRUE(content::KitCatalogs::Load(Kits()).empty());
    EXPECT_TRUE(log.ContainsSubstring("a kit's keys start with \"user-mine/\""));
    settings::SettingsAssets::ForgetKits();
    EXPECT_EQ(settings::SettingsAssets::LoadPresetMetaList("PresetMetaList")->presets.size(), 1u);
}

}  // namespace
