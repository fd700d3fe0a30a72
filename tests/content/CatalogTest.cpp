/*
 * Checks how catalogue text becomes entries and how bad text is refused. Entry and Doc glue the
 * JSON together from strings, and Catalog::Parse either yields a catalogue that is queried by key
 * and label or throws a ContentError. Refusals are listed as BadCase rows that ExpectRefused
 * walks, matching part of each message, so rewording an error in the parser means changing these
 * tables too. A missing file is tried separately through Catalog::Load.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/Catalog.h"
#include "content/ContentError.h"

namespace {

const std::string kSha(64, 'a');

// Builds one entry without escaping anything. key, kind and location get their quotes here, while
// labels, size and sha are pasted as raw JSON, so a case can pass -1, 1e999 or a bare string where
// an array belongs. A sha argument must therefore bring its own quotes.
std::string Entry(const std::string& key, const std::string& kind, const std::string& labels,
                  const std::string& location, const std::string& size = "10",
                  const std::string& sha = "\"" + std::string(64, 'a') + "\"") {
    return "{\"key\":\"" + key + "\",\"kind\":\"" + kind + "\",\"labels\":" + labels +
           ",\"location\":\"" + location + "\",\"size\":" + size + ",\"sha256\":" + sha + "}";
}

// assets is the inside of the array, without brackets: Doc(ok + ",7") gives a valid first entry
// followed by a bare number at index 1.
std::string Doc(const std::string& assets, int version = 1) {
    return "{\"version\":" + std::to_string(version) + ",\"assets\":[" + assets + "]}";
}

TEST(Catalog, ParsesEntriesAndFindsByKeyAndLabel) {
    const std::string text = Doc(
        Entry("house/sample/00", "bytes", "[\"house\"]", "presets/house/samples/00-kick.ogg",
              "41234") +
        "," + Entry("lofi/sample/00", "bytes", "[\"lofi\"]", "remote://presets/lofi/00.ogg") + "," +
        Entry("house/grid", "prefab", "[\"house\"]", "presets/house/grid.json") + "," +
        Entry("house/cover", "image", "[\"house\",\"covers\"]", "presets/house/cover.png") + "," +
        Entry("PresetMetaList", "settings", "[]", "PresetMetaList.json", "5",
              "\"" + std::string(64, 'B') + "\""));
    content::Catalog c = content::Catalog::Parse(text, "catalog.json");
    // Fatal on a wrong count, since the lookups further down dereference what they find.
    ASSERT_EQ(c.Entries().size(), 5u);

    const auto* kick = c.Find("house/sample/00");
    ASSERT_NE(kick, nullptr);
    EXPECT_EQ(kick->kind, content::AssetKind::Bytes);
    EXPECT_EQ(kick->size, 41234u);
    EXPECT_EQ(kick->location, "presets/house/samples/00-kick.ogg");
    EXPECT_FALSE(kick->IsRemote());

    const auto* lofi = c.Find("lofi/sample/00");
    ASSERT_NE(lofi, nullptr);
    EXPECT_TRUE(lofi->IsRemote());
    EXPECT_EQ(lofi->RelativePath(), "presets/lofi/00.ogg");

    // Upper-case digests are accepted and stored in lower case.
    EXPECT_EQ(c.Find("PresetMetaList")->sha256, std::string(64, 'b'));
    EXPECT_EQ(c.Find("PresetMetaList")->kind, content::AssetKind::Settings);
    // An unknown key is an ordinary answer, a null pointer, not an exception.
    EXPECT_EQ(c.Find("nope"), nullptr);

    // Matches must come in catalogue order: the grid stands before the cover in the text, and the
    // lofi entry between them is skipped.
    auto house = c.WithLabel("house");
    ASSERT_EQ(house.size(), 3u);
    EXPECT_EQ(house[0]->key, "house/sample/00");
    EXPECT_EQ(house[1]->key, "house/grid");
    EXPECT_EQ(house[2]->key, "house/cover");
    EXPECT_TRUE(c.HasLabel("covers"));
    EXPECT_FALSE(c.HasLabel("trap"));
}

struct BadCase {
    const char* name;
    std::string text;
    std::string expected;  // part of the error message after "catalog.json: "
};

// Failures here are non-fatal, so one wrongly accepted document does not hide the cases after it;
// the trace names the row. An exception other than ContentError is not caught and ends the whole
// test.
void ExpectRefused(const std::vector<BadCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            content::Catalog::Parse(c.text, "catalog.json");
            ADD_FAILURE() << "parsed";
        } catch (const content::ContentError& e) {
            const std::string what = e.what();
            // The prefix is the source name passed to Parse, which has only the text and could not
            // name the file otherwise.
            EXPECT_TRUE(what.starts_with("catalog.json: ")) << what;
            EXPECT_NE(what.find(c.expected), std::string::npos) << what;
        }
    }
}

TEST(Catalog, BadInputNamesTheFileAndTheEntry) {
    const std::string ok = Entry("a/ok", "bytes", "[\"a\"]", "a/ok.ogg");
    // Each row spoils one thing, so the message can only come from that check. The broken text is
    // 25 characters long, hence an error at column 26, just past its end. Rows that put the valid
    // entry first expect assets[1], which proves the index is counted and not fixed at 0. Once an
    // entry's key is known the message quotes it as well; without a key only the index is left.
    // The backslash row is escaped for both C++ and JSON, and decodes to a\..\x.
    const std::vector<BadCase> cases = {
        {"broken json", "{\"version\":1, \"assets\": [", "line 1, column 26: not valid JSON"},
        {"not an object", "[1,2]", "must be a JSON object"},
        {"wrong version", Doc(ok, 2), "version: expected 1"},
        {"no assets", "{\"version\":1}", "assets: expected an array"},
        {"entry not object", Doc(ok + ",7"), "assets[1]: expected an object"},
        {"missing key", Doc("{\"kind\":\"bytes\"}"), "assets[0]: missing \"key\""},
        {"unknown kind", Doc(Entry("a/x", "sound", "[]", "a/x.ogg")),
         "assets[0] (\"a/x\").kind: unknown kind \"sound\""},
        {"labels not array", Doc(Entry("a/x", "bytes", "\"a\"", "a/x.ogg")),
         "assets[0] (\"a/x\").labels: expected an array"},
        {"empty label", Doc(Entry("a/x", "bytes", "[\"\"]", "a/x.ogg")),
         "assets[0] (\"a/x\").labels[0]: expected a non-empty string"},
        {"parent escape", Doc(ok + "," + Entry("a/x", "bytes", "[]", "../outside.ogg")),
         "assets[1] (\"a/x\").location: \"../outside.ogg\" is not a safe relative path"},
        {"inner escape", Doc(Entry("a/x", "bytes", "[]", "presets/../../x")),
         "assets[0] (\"a/x\").location"},
        {"absolute", Doc(Entry("a/x", "bytes", "[]", "/etc/passwd")),
         "assets[0] (\"a/x\").location: \"/etc/passwd\""},
        {"remote escape", Doc(Entry("a/x", "bytes", "[]", "remote://../../x")),
         "assets[0] (\"a/x\").location: \"remote://../../x\""},
        {"remote absolute", Doc(Entry("a/x", "bytes", "[]", "remote:///etc/passwd")),
         "assets[0] (\"a/x\").location"},
        {"other scheme", Doc(Entry("a/x", "bytes", "[]", "http://evil/x")),
         "assets[0] (\"a/x\").location"},
        {"backslash", Doc(Entry("a/x", "bytes", "[]", "a\\\\..\\\\x")),
         "assets[0] (\"a/x\").location"},
        {"negative size", Doc(Entry("a/x", "bytes", "[]", "a/x", "-1")),
         "assets[0] (\"a/x\").size: \"size\" must be an integer within 0..4294967296, got -1"},
        {"fractional size", Doc(Entry("a/x", "bytes", "[]", "a/x", "1.5")),
         "assets[0] (\"a/x\").size"},
        {"short sha", Doc(Entry("a/x", "bytes", "[]", "a/x", "1", "\"abc\"")),
         "assets[0] (\"a/x\").sha256: expected 64 hex digits"},
        {"non-hex sha",
         Doc(Entry("a/x", "bytes", "[]", "a/x", "1", "\"" + std::string(64, 'g') + "\"")),
         "assets[0] (\"a/x\").sha256"},
        {"duplicate key", Doc(ok + "," + ok), "assets[1] (\"a/ok\").key: duplicate key \"a/ok\""},
    };
    ExpectRefused(cases);
}

// Hostile catalogues (a downloaded one is outside input): nesting, overflowing and wrapping
// numbers, megabyte strings, binary bytes.
TEST(CatalogFaults, HostileInputIsRefusedWithTheLimit) {
    const std::string longKey(100000, 'k');
    std::string manyLabels = "[";
    // Labels l0 to l64 make 65, one more than the limit; the first gets no comma, so the array
    // stays valid JSON and only the count is wrong.
    for (int i = 0; i < 65; ++i)
        manyLabels += std::string(i ? "," : "") + "\"l" + std::to_string(i) + "\"";
    manyLabels += "]";
    // In the nesting row the object is level 1 and the first bracket, at column 25, level 2. Level
    // 64 falls on column 87, so column 88 is the first one too deep. 18446744073709551615 is the
    // largest unsigned 64-bit value and would turn into -1 if forced into a signed one; the
    // message must show it unchanged. The kind row holds a JSON escape that decodes to a real ESC
    // byte, which the message must print as the four characters \x1B. The byte 0xFF can occur
    // nowhere in UTF-8.
    const std::vector<BadCase> cases = {
        {"deep nesting", "{\"version\":1, \"assets\": " + std::string(100000, '['),
         "line 1, column 88: nested deeper than 64 levels"},
        {"overflowing size", Doc(Entry("a/x", "bytes", "[]", "a/x", "1e999")),
         "a number out of range: \"1e999\""},
        {"size beyond any asset", Doc(Entry("a/x", "bytes", "[]", "a/x", "18446744073709551615")),
         "assets[0] (\"a/x\").size: \"size\" must be an integer within 0..4294967296, got "
         "18446744073709551615"},
        {"megabyte key", Doc(Entry(longKey, "bytes", "[]", "a/x")),
         "assets[0] (\"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...\" (100000 bytes)).key: longer "
         "than 256 bytes"},
        {"too many labels", Doc(Entry("a/x", "bytes", manyLabels, "a/x")),
         "assets[0] (\"a/x\").labels: 65 labels, at most 64"},
        {"escape in kind", Doc(Entry("a/x", "\\u001b[2J", "[]", "a/x")),
         "assets[0] (\"a/x\").kind: unknown kind \"\\x1B[2J\""},
        {"not UTF-8", Doc(Entry("a/x", "\xFF", "[]", "a/x")), "ill-formed UTF-8 byte"},
    };
    ExpectRefused(cases);
}

// Only the path is matched, not the reason, because the system's wording for it may differ.
TEST(Catalog, LoadNamesAMissingFile) {
    try {
        content::Catalog::Load("/nonexistent/dir/catalog.json");
        ADD_FAILURE() << "loaded";
    } catch (const content::ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/catalog.json"), std::string::npos);
    }
}

}  // namespace
