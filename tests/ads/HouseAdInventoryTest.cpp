/*
 * Checks how the inventory parser reads adverts and refuses bad ones. Small helpers build JSON
 * text in which one field can be swapped for a bad value while the rest stays valid. Each bad
 * document is a parameter of one shared test, which expects an AdError whose message contains a
 * given fragment.
 */
#include <gtest/gtest.h>

#include <string>

#include "ads/AdError.h"
#include "ads/HouseAdInventory.h"
#include "support/ParamName.h"

namespace {

using ads::AdError;
using ads::HouseAdInventory;

// Has the form of a SHA-256 in hex, 64 digits; no file is hashed here.
const std::string kHash(64, 'a');

// Wraps the fields as the sole advert, which is why the expected messages speak of adverts[0].
std::string Advert(const std::string& fields) {
    return R"({"version": 1, "adverts": [{)" + fields + "}]}";
}

// Each argument is raw JSON text, quotes included, so a case can change the type as well as the
// value: "10" gives a number, "\"10\"" a string. Swapping one argument leaves a single fault for
// the parser to find.
std::string Fields(const std::string& creative = "\"c/house.png\"", const std::string& size = "10",
                   const std::string& action = R"({"type": "catalogue", "preset": "house"})",
                   const std::string& format = "\"banner\"",
                   const std::string& sha = "\"" + kHash + "\"") {
    return R"("id": "a", "format": )" + format + R"(, "creative": )" + creative +
           R"(, "sha256": )" + sha + R"(, "size": )" + size + R"(, "action": )" + action;
}

// The first id holds an escaped quote and more opening brackets than the nesting limit of 8, so
// brackets inside a string must not count as depth. The second advert has an unknown key, "extra",
// which must be ignored.
TEST(HouseAdInventory, ReadsAdvertsAndTheirActions) {
    const std::string json =
        R"({"version": 1, "adverts": [
        {"id": "k \"[[[[[[[[[[{{{{", "format": "banner", "creative": "c/k.png", "sha256": ")" +
        kHash +
        R"(", "size": 12, "action": {"type": "catalogue", "preset": "lo-fi2"}},
        {"id": "u", "format": "interstitial", "creative": "c/u.png", "sha256": ")" +
        kHash +
        R"(", "size": 7, "action": {"type": "url", "url": "https://x.org/a?b=1"}, "extra": [1]}]})";
    HouseAdInventory inv = HouseAdInventory::Parse(json);
    ASSERT_EQ(inv.Adverts().size(), 2u);
    EXPECT_EQ(inv.Adverts()[0].action.type, ads::AdActionType::OpenCatalogue);
    EXPECT_EQ(inv.Adverts()[0].action.target, "lo-fi2");
    EXPECT_EQ(inv.Adverts()[0].size, 12u);
    EXPECT_EQ(inv.Adverts()[1].action.type, ads::AdActionType::OpenUrl);
    // Checked with ASSERT because the next line indexes the result.
    ASSERT_EQ(inv.OfFormat(ads::AdFormat::Interstitial).size(), 1u);
    EXPECT_EQ(inv.OfFormat(ads::AdFormat::Interstitial)[0]->id, "u");
}

struct BadCase {
    std::string name;
    std::string json;
    // Compared as a substring, so a case can pin just the field or the whole wording. Columns
    // count from 1: in binary_bytes the byte 0xFF is the 29th character of the text.
    std::string error;  // part of the message
};

class HouseAdInventoryRefuses : public ::testing::TestWithParam<BadCase> {};

// An accepted document reaches FAIL. An exception of another type isn't caught here and fails the
// test as well.
TEST_P(HouseAdInventoryRefuses, WithAMessageNamingTheField) {
    try {
        HouseAdInventory::Parse(GetParam().json);
        FAIL() << "accepted";
    } catch (const AdError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().error), std::string::npos) << e.what();
    }
}

// The adverts are all valid and share one id, so with n = 65 the message must be about their
// number.
std::string ManyAdverts(size_t n) {
    std::string items;
    for (size_t i = 0; i < n; ++i)
        items += (i ? "," : "") + std::string("{") + Fields() + "}";
    return R"({"version": 1, "adverts": [)" + items + "]}";
}

// Several cases sit just past a limit: 4194305 is 4 MiB plus one byte, and 65 adverts is one more
// than 64. The path of 300 letters plus ".png" has 304 characters against 256. The too_large text
// is 262145 spaces, which isn't JSON either, so the size has to be checked before parsing. The
// 10000 brackets of deeply_nested stay well below that size, so it is the depth check that
// answers.
INSTANTIATE_TEST_SUITE_P(
    Cases, HouseAdInventoryRefuses,
    ::testing::Values(
        BadCase{"not_json", "{\"version\": 1, ", "not valid JSON"},
        BadCase{"not_object", "[1]", "not a JSON object"},
        BadCase{"wrong_version", R"({"version": 2, "adverts": []})", "version"},
        BadCase{"adverts_not_array", R"({"version": 1, "adverts": {}})",
                "inventory.adverts: wrong type"},
        BadCase{"size_is_text", Advert(Fields("\"c/h.png\"", "\"10\"")),
                "adverts[0].size: wrong type"},
        BadCase{"size_zero", Advert(Fields("\"c/h.png\"", "0")), "adverts[0].size"},
        BadCase{"size_over_limit", Advert(Fields("\"c/h.png\"", "4194305")), "adverts[0].size"},
        BadCase{"negative_size", Advert(Fields("\"c/h.png\"", "-1")), "adverts[0].size"},
        BadCase{"escaping_path", Advert(Fields("\"../secret.png\"")), "adverts[0].creative"},
        BadCase{"absolute_path", Advert(Fields("\"/etc/x.png\"")), "adverts[0].creative"},
        BadCase{"not_png", Advert(Fields("\"c/h.gif\"")), "adverts[0].creative"},
        BadCase{"long_path", Advert(Fields("\"" + std::string(300, 'a') + ".png\"")),
                "longer than 256"},
        BadCase{"bad_hash",
                Advert(Fields("\"c/h.png\"", "10", R"({"type": "catalogue", "preset": "h"})",
                              "\"banner\"", "\"ABC\"")),
                "sha256"},
        BadCase{"unknown_format",
                Advert(Fields("\"c/h.png\"", "10", R"({"type": "catalogue", "preset": "h"})",
                              "\"video\"")),
                "unknown format"},
        BadCase{"unknown_action", Advert(Fields("\"c/h.png\"", "10", R"({"type": "call"})")),
                "unknown action"},
        BadCase{"preset_label_with_slash",
                Advert(Fields("\"c/h.png\"", "10", R"({"type": "catalogue", "preset": "../x"})")),
                "not a preset label"},
        BadCase{
            "url_not_web",
            Advert(Fields("\"c/h.png\"", "10", R"({"type": "url", "url": "file:///etc/passwd"})")),
            "not an http"},
        BadCase{"too_many_adverts", ManyAdverts(65), "more than 64 adverts"},
        BadCase{"too_large", std::string(256 * 1024 + 1, ' '), "larger than"},
        BadCase{"deeply_nested",
                R"({"version": 1, "adverts": [], "x": )" + std::string(5000, '[') +
                    std::string(5000, ']') + "}",
                "nested deeper than 8"}),
    [](const auto& info) { return testsupport::ParamName(info.param.name); });

// The real cause, with no raw bytes and no megabyte values echoed back.
INSTANTIATE_TEST_SUITE_P(
    Faults, HouseAdInventoryRefuses,
    ::testing::Values(
        BadCase{"overflowing_size", Advert(Fields("\"c/h.png\"", "1e999")),
                "inventory: a number out of range: \"1e999\""},
        BadCase{"binary_bytes", "{\"version\": 1, \"adverts\": [\"\xFF\"]}",
                "column 29: not valid JSON: syntax error while parsing value - invalid string: "
                "ill-formed UTF-8 byte after \"sion\\\": 1, \\\"adverts\\\": [\\\"\\xFF\""},
        BadCase{"long_unknown_format",
                Advert(Fields("\"c/h.png\"", "10", R"({"type": "catalogue", "preset": "h"})",
                              "\"" + std::string(200, 'v') + "\"")),
                "unknown format \"vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv...\" (200 bytes)"},
        BadCase{"escape_in_action", Advert(Fields("\"c/h.png\"", "10", R"({"type": "\u001b[2J"})")),
                "unknown action \"\\x1B[2J\""}),
    [](const auto& info) { return testsupport::ParamName(info.param.name); });

}  // namespace
