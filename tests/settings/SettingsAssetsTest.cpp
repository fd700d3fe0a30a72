/*
 * Checks how SettingsAssets finds assets through catalog.json, caches them and reports bad ones.
 * The content directory and the caches are shared by the whole process, so tests point them at a
 * ContentFixture, whose destructor restores the default. Problems are compared as whole messages,
 * with the file, the field and the reason, so a change of wording there has to be made here too.
 */
#include "settings/SettingsAssets.h"

#include <gtest/gtest.h>

#include "settings/GlobalSettings.h"
#include "settings/SettingsError.h"
#include "support/ContentFixture.h"

namespace {

using settings::SettingsAssets;
using settings::SettingsError;

// Turns the outcome into text so that one EXPECT_EQ covers both cases: a call that does not throw
// yields "no error". An exception of another type is not caught and fails the test.
std::string ErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const SettingsError& e) {
        return e.what();
    }
    return "no error";
}

TEST(SettingsAssets, DefaultContentDirIsBesideTheBinary) {
    // An empty path selects the default directory.
    SettingsAssets::SetContentDir({});
    EXPECT_EQ(SettingsAssets::ContentDir().filename(), "content");
}

TEST(SettingsAssets, AssetsAreReadOnceAndSharedUntilTheDirectoryChanges) {
    testsupport::ContentFixture content;
    content.AddMeta("trap", "Trap", 140);
    auto a = SettingsAssets::LoadPresetMeta("trap/meta");
    // Compares pointers, not contents: the second load has to return the cached object.
    EXPECT_EQ(SettingsAssets::LoadPresetMeta("trap/meta"), a);
    content.AddMeta("house", "House", 125);  // re-points the directory: caches dropped
    auto b = SettingsAssets::LoadPresetMeta("trap/meta");
    EXPECT_NE(a, b);
    // The pointers differ but the contents match, so the file was read again, and the object held
    // by a outlived the dropped cache.
    EXPECT_EQ(*a, *b);
}

TEST(SettingsAssets, ProblemsNameTheFileAndTheField) {
    testsupport::ContentFixture content;
    std::string catalog = (content.Path() / "catalog.json").string();
    // No entry has been added yet, so catalog.json itself is missing and the message names no key.
    EXPECT_EQ(ErrorOf([] { SettingsAssets::LoadPresetMeta("house/meta"); }),
              catalog + ": settings asset not found");

    content.AddMeta("house", "House", 125);
    EXPECT_EQ(ErrorOf([] { SettingsAssets::LoadPresetMeta("none/meta"); }),
              catalog + ": no settings asset with key \"none/meta\"");

    // Field indexes follow the order of the Add calls: house/meta is assets[0], this prefab
    // assets[1] and the next entry assets[2].
    content.AddEntry(
        {{"key", "house/grid"}, {"kind", "prefab"}, {"location", "presets/house/grid.json"}});
    EXPECT_EQ(
        ErrorOf([] { SettingsAssets::LoadPresetMeta("house/grid"); }),
        catalog + ": field \"assets[1].kind\": asset \"house/grid\" is \"prefab\", not settings");

    content.AddEntry({{"key", "evil"}, {"kind", "settings"}, {"location", "../../etc/passwd"}});
    EXPECT_EQ(ErrorOf([] { SettingsAssets::LoadPresetMeta("evil"); }),
              catalog +
                  ": field \"assets[2].location\": settings asset \"evil\" must be a local "
                  "relative path");

    // The catalogue entry is good here, so the message names the asset's own file instead of the
    // catalogue.
    content.AddSettings(
        "bad/meta", "bad.json",
        R"({"Label":"bad","PresetName":"Bad","Cover":"c","PadGrid":"g","Bpm":"fast"})");
    EXPECT_EQ(ErrorOf([] { SettingsAssets::LoadPresetMeta("bad/meta"); }),
              (content.Path() / "bad.json").string() +
                  ": field \"Bpm\": expected an integer, got a string");

    // Zero passes the type check that "fast" failed, and is then stopped by the range check.
    content.AddSettings("zero/meta", "zero.json",
                        R"({"Label":"zero","PresetName":"Z","Cover":"c","PadGrid":"g","Bpm":0})");
    EXPECT_EQ(ErrorOf([] { SettingsAssets::LoadPresetMeta("zero/meta"); }),
              (content.Path() / "zero.json").string() + ": field \"Bpm\": 0 is outside 1..999");

    // The first element is a key added above, so the error must come from the number at index 1.
    content.AddSettings("PresetMetaList", "PresetMetaList.json",
                        R"({"presets":["house/meta", 3]})");
    EXPECT_EQ(ErrorOf([] { SettingsAssets::LoadPresetMetaList("PresetMetaList"); }),
              (content.Path() / "PresetMetaList.json").string() +
                  ": field \"presets[1]\": expected a string, got an integer");
}

TEST(SettingsAssets, GeneratedContentResolvesWhenPresent) {
    auto dir = std::filesystem::path(LOOPGRID_BINARY_DIR) / "content";
    // The content is generated into the build directory; a build without it skips the test.
    if (!std::filesystem::exists(dir / "catalog.json"))
        GTEST_SKIP() << "no generated content in " << dir;
    SettingsAssets::SetContentDir(dir);
    auto list = SettingsAssets::LoadPresetMetaList("PresetMetaList");
    ASSERT_FALSE(list->presets.empty());
    for (const auto& meta : list->presets)
        EXPECT_GT(meta->Bpm, 0) << meta->Label;
    // The built-in settings point at presets the generated content has.
    settings::GlobalSettings::SetInstance(nullptr);
    const auto& settings = settings::GlobalSettings::Instance();
    EXPECT_EQ(settings.DefaultPreset()->Label, "house");
    EXPECT_EQ(settings.DebugPresetMeta()->Label, "house");
    // Pointer equality holds because the directory has not changed since list was loaded, so both
    // come from the same cache.
    EXPECT_EQ(settings.PresetsMetaList(), list);
    settings::GlobalSettings::SetInstance(nullptr);
    // No fixture is used here, so the default directory is restored by hand.
    SettingsAssets::SetContentDir({});
}

}  // namespace
