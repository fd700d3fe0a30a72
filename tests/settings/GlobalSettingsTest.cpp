/*
 * Checks how the settings asset is read, from the built-in file next to the binary to deliberately
 * broken ones. Most tests start from the parsed built-in JSON, change a field and pass it to
 * `FromJson`, or write it to a temporary file for `Load`. That way a case stays valid apart from
 * its one edit. The broken files share a parameterised test that expects a `SettingsError` naming
 * the file and the position or field. `Instance` is shared by the whole process, so the test that
 * uses it resets it before and after.
 */
#include "settings/GlobalSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "os/DataDir.h"
#include "settings/SettingsError.h"
#include "support/ContentFixture.h"
#include "support/TempDir.h"

namespace {

using settings::GlobalSettings;
using settings::SettingsError;

// Parses the file anew on each call, so a caller can edit the result without affecting other
// tests.
nlohmann::json BuiltIn() {
    std::ifstream in(GlobalSettings::ResourceFile());
    return nlohmann::json::parse(in);
}

TEST(GlobalSettings, BuiltInAssetIsCopiedNextToTheBinary) {
    EXPECT_EQ(GlobalSettings::ResourceFile(),
              os::ExecutableDir() / "data" / "settings" / "GlobalSettings.json");
}

TEST(GlobalSettings, InstanceReadsTheBuiltInAsset) {
    // Drops whatever instance an earlier test installed, so the next `Instance` call loads the
    // built-in asset.
    GlobalSettings::SetInstance(nullptr);
    const auto& s = GlobalSettings::Instance();
    // Repeated calls return the same object, so a reference held by a caller stays usable while
    // the instance is not replaced.
    EXPECT_EQ(&s, &GlobalSettings::Instance());
    EXPECT_EQ(s.TempRecordFilename, "record_tmp.mp3");
    EXPECT_EQ(s.RecordsListDirectory, "records");
    EXPECT_EQ(s.DefaultPresetKey, "house/meta");
    EXPECT_EQ(s.DebugPresetMetaKey, "house/meta");
    EXPECT_EQ(s.PresetsMetaListKey, "PresetMetaList");
    EXPECT_FALSE(s.isDebug);
    EXPECT_GT(s.FirebaseInitTimeoutMs, 0);
    EXPECT_EQ(s.WarningColor, *settings::RgbaColor::FromHex("#FF5A5F"));
    EXPECT_FALSE(s.GetGDPRConfig().AdvertisingLinks.empty());
    EXPECT_EQ(s.RemoteContentUrl, "");
    GlobalSettings::SetInstance(nullptr);
}

TEST(GlobalSettings, AdUnitIdsFollowUseTestIds) {
    auto json = BuiltIn();
    json["ProdBannerId"] = "prod-b";
    json["TestBannerId"] = "test-b";
    json["ProdInterstitialId"] = "prod-i";
    json["TestInterstitialId"] = "test-i";
    // Four different ids are set, so a mix-up between production and test or between banner and
    // interstitial would show. One switch selects both kinds of id.
    for (bool useTest : {false, true}) {
        json["UseTestIds"] = useTest;
        auto s = GlobalSettings::FromJson(json, "GlobalSettings.json");
        EXPECT_EQ(s.BannerId(), useTest ? "test-b" : "prod-b");
        EXPECT_EQ(s.InterstitialId(), useTest ? "test-i" : "prod-i");
    }
}

TEST(GlobalSettings, PresetReferencesResolveThroughTheCatalogue) {
    testsupport::ContentFixture content;
    content.AddMeta("house", "Deep House", 125);
    content.AddMeta("trap", "Trap", 140);
    content.AddMeta("lofi", "Lofi", 90);
    // The list order differs from the order in which the presets were added, and the checks below
    // expect the list's order.
    content.AddList({"lofi/meta", "house/meta", "trap/meta"});
    auto s = GlobalSettings::FromJson(BuiltIn(), "GlobalSettings.json");
    auto preset = s.DefaultPreset();
    ASSERT_NE(preset, nullptr);
    // The built-in asset names `house/meta` as the default preset, and that key leads to the entry
    // added first above.
    EXPECT_EQ(*preset,
              (settings::PresetMeta{"house", "Deep House", "house/cover", "house/grid", 125}));
    // The same object wherever it is reached from.
    EXPECT_EQ(s.DebugPresetMeta(), preset);
    auto list = s.PresetsMetaList();
    ASSERT_EQ(list->presets.size(), 3u);
    EXPECT_EQ(list->presets[0]->Label, "lofi");
    EXPECT_EQ(list->presets[1], preset);
    EXPECT_EQ(list->presets[2]->Bpm, 140);
}

// A case is either a complete file in `text` or an edit of the built-in JSON. When `text` is
// given, `edit` is null and is not called; when `text` is empty, `edit` must be set.
struct CorruptCase {
    const char* name;
    std::string text;  // whole file, or empty to edit the built-in one
    void (*edit)(nlohmann::json&);
    std::string message;  // after "<file>: " (the start of the message)
};

// One test body serves both groups of cases below; the case name becomes part of the test name, so
// it must be unique within its group and made of letters, digits or underscores.
class GlobalSettingsCorrupt : public ::testing::TestWithParam<CorruptCase> {};

// Columns count from 1. For `DeepNesting` the brace is column 1, the quoted key takes 2 to 13, the
// colon is 14 and the space 15, so the first bracket is at 16. Column 79 is then the 64th bracket,
// which with the outer object makes 65 levels, one more than allowed.
TEST_P(GlobalSettingsCorrupt, ErrorNamesTheFileAndTheField) {
    testsupport::TempDir dir;
    auto file = dir / "GlobalSettings.json";
    std::string text = GetParam().text;
    if (text.empty()) {
        auto json = BuiltIn();
        GetParam().edit(json);
        text = json.dump(2);
    }
    // Goes through a real file, because `Load` puts the path in front of the message. The
    // temporary stream is closed at the end of this statement, so the text is complete before it
    // is read.
    std::ofstream(file) << text;
    try {
        GlobalSettings::Load(file);
        FAIL() << "loaded";
    } catch (const SettingsError& e) {
        std::string expected = file.string() + ": " + GetParam().message;
        // Compares just the start, as the JSON parser's own wording and quoted input may follow
        // the expected part.
        EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
    }
}

// Ordinary mistakes in a hand-edited file. `Truncated` shows the position rule at the end of the
// text: its 27 characters are all read, so the error is at column 28. A misspelt name is refused
// as an unknown field instead of being ignored, and nested fields are reported with their full
// path and array index.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlobalSettingsCorrupt,
    ::testing::Values(
        CorruptCase{"NotJson", "{\n  \"TempRecordFilename\": \"a.mp3\",\n  oops\n}", nullptr,
                    "line 3, column 3: not valid JSON: syntax error while parsing object key"},
        CorruptCase{"Truncated", "{\"TempRecordFilename\": \"rec", nullptr,
                    "line 1, column 28: not valid JSON: syntax error while parsing value"},
        CorruptCase{"NotAnObject", "[1, 2]", nullptr, "expected an object, got an array"},
        CorruptCase{"WrongKind", "", [](nlohmann::json& j) { j["FirebaseInitTimeoutMs"] = "5000"; },
                    "field \"FirebaseInitTimeoutMs\": expected an integer, got a string"},
        CorruptCase{"Missing", "", [](nlohmann::json& j) { j.erase("CopyrightUrl"); },
                    "field \"CopyrightUrl\": missing"},
        CorruptCase{"Misspelt", "", [](nlohmann::json& j) { j["isDebugg"] = true; },
                    "field \"isDebugg\": unknown field"},
        CorruptCase{"BadColour", "", [](nlohmann::json& j) { j["NormalColor"] = "#12345"; },
                    "field \"NormalColor\": expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got "
                    "\"#12345\""},
        CorruptCase{"BadLink", "",
                    [](nlohmann::json& j) { j["GDPRConfig"]["AdvertisingLinks"][1]["Url"] = 5; },
                    "field \"GDPRConfig.AdvertisingLinks[1].Url\": expected a string, got an "
                    "integer"},
        CorruptCase{"PathInTempName", "",
                    [](nlohmann::json& j) { j["TempRecordFilename"] = "../x.mp3"; },
                    "field \"TempRecordFilename\": must be a plain file name"},
        CorruptCase{"IntOutOfRange", "",
                    [](nlohmann::json& j) { j["InterstitialTimeBetween"] = 5000000000LL; },
                    "field \"InterstitialTimeBetween\": 5000000000 is outside 0..86400"}),
    [](const auto& info) { return std::string(info.param.name); });

// Hostile files: nesting, numbers that overflow or wrap, megabyte strings and keys, binary
// bytes and markup in the consent links.
INSTANTIATE_TEST_SUITE_P(
    Faults, GlobalSettingsCorrupt,
    ::testing::Values(
        CorruptCase{"DeepNesting", "{\"GDPRConfig\": " + std::string(100000, '['), nullptr,
                    "line 1, column 79: nested deeper than 64 levels"},
        CorruptCase{"OverflowingNumber", "{\"FirebaseInitTimeoutMs\": 1e999}", nullptr,
                    "a number out of range: \"1e999\""},
        CorruptCase{"BinaryBytes", "{\"TempRecordFilename\": \"\x01\xFF\"}", nullptr,
                    "line 1, column 25: not valid JSON: syntax error while parsing value - invalid "
                    "string: control character U+0001 (SOH) must be escaped"},
        CorruptCase{"HugeFloatTimeout", "",
                    [](nlohmann::json& j) { j["FirebaseInitTimeoutMs"] = 1e12; },
                    "field \"FirebaseInitTimeoutMs\": expected an integer, got a number"},
        CorruptCase{"TimeoutOutOfRange", "",
                    [](nlohmann::json& j) { j["FirebaseInitTimeoutMs"] = 86400000; },
                    "field \"FirebaseInitTimeoutMs\": 86400000 is outside 0..600000"},
        CorruptCase{"NegativeDelay", "",
                    [](nlohmann::json& j) { j["FirstTimeInterstitialDelay"] = -1; },
                    "field \"FirstTimeInterstitialDelay\": -1 is outside 0..86400"},
        CorruptCase{"MegabyteKey", "", [](nlohmann::json& j) { j[std::string(100000, 'k')] = 1; },
                    "field \"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...\" (100000 bytes): "
                    "unknown field"},
        CorruptCase{"LongString", "",
                    [](nlohmann::json& j) { j["CopyrightUrl"] = std::string(5000, 'u'); },
                    "field \"CopyrightUrl\": longer than 4096 bytes: \"uuuu"},
        CorruptCase{"ColourEchoEscaped", "",
                    [](nlohmann::json& j) { j["NormalColor"] = "#12\n\x1b[31m"; },
                    "field \"NormalColor\": expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got "
                    "\"#12\\n\\x1B[31m\""},
        CorruptCase{"MarkupInLinkUrl", "",
                    [](nlohmann::json& j) {
                        // The dialog's link lines put the address inside a quoted link tag. A
                        // quote and an angle bracket here would close that tag and let the rest
                        // act as markup.
                        j["GDPRConfig"]["AdvertisingLinks"][0]["Url"] =
                            "https://x\"><color=#FF0000>";
                    },
                    "field \"GDPRConfig.AdvertisingLinks[0].Url\": must not hold quotes, angle "
                    "brackets, spaces or control characters"},
        CorruptCase{"MarkupInLinkLabel", "",
                    [](nlohmann::json& j) {
                        // The label stands between the opening and closing link tags, so a closing
                        // tag inside it would end the link early.
                        j["GDPRConfig"]["SupportAndAnalyticsLinks"][0]["Label"] = "</link><b>";
                    },
                    "field \"GDPRConfig.SupportAndAnalyticsLinks[0].Label\": must not hold '<' or "
                    "'>'"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing file gets its own message instead of a JSON syntax error at the first column. The
// whole text is compared here, since nothing variable follows the path.
TEST(GlobalSettings, MissingFileIsAClearError) {
    testsupport::TempDir dir;
    try {
        GlobalSettings::Load(dir / "GlobalSettings.json");
        FAIL();
    } catch (const SettingsError& e) {
        EXPECT_EQ(std::string(e.what()),
                  (dir / "GlobalSettings.json").string() + ": settings asset not found");
    }
}

}  // namespace
