// The preset catalogue as the app reads it: every preset's label is its key (the
// addressable label of its content, the stored last-loaded preset, the Intent), so a
// list in which two presets share a label is refused when it is read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/SettingsAssets.h"
#include "settings/SettingsError.h"
#include "support/ContentFixture.h"

namespace {

using settings::SettingsAssets;

TEST(PresetCatalogue, DuplicateLabelsAreRefusedNamingTheFileAndTheLabel) {
    struct Case {
        const char* what;
        std::vector<std::string> list;
        const char* field;      // the entry that repeats a label
        const char* duplicate;  // its key
        const char* first;      // the key that carried the label first
        const char* firstField;
        const char* label;
    };
    // clang-format off
    const Case cases[] = {
        {"next to each other", {"house/meta", "house2/meta", "trap/meta"},
         "presets[1]", "house2/meta", "house/meta", "presets[0]", "house"},
        {"far apart", {"trap/meta", "lofi/meta", "house/meta", "house2/meta"},
         "presets[3]", "house2/meta", "house/meta", "presets[2]", "house"},
        {"the same preset twice", {"trap/meta", "lofi/meta", "trap/meta"},
         "presets[2]", "trap/meta", "trap/meta", "presets[0]", "trap"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ContentFixture content;
        content.AddMeta("house", "Deep House", 125);
        content.AddMeta("trap", "Trap Lord", 140);
        content.AddMeta("lofi", "Lofi", 80);
        content.AddMeta("house", "Second House", 124, "house2/meta");  // the label again
        content.AddList(c.list);
        std::string message = "no error";
        try {
            SettingsAssets::LoadPresetMetaList("PresetMetaList");
        } catch (const settings::SettingsError& e) {
            message = e.what();
        }
        const std::string file = (content.Path() / "PresetMetaList.json").string();
        EXPECT_EQ(message, file + ": field \"" + c.field + "\": preset \"" + c.duplicate +
                               "\" has the label \"" + c.label + "\" of preset \"" + c.first +
                               "\" (" + c.firstField + "); every preset needs a label of its own");
    }
}

TEST(PresetCatalogue, DistinctLabelsLoadInListOrder) {
    testsupport::ContentFixture content;
    content.AddMeta("house", "Deep House", 125);
    content.AddMeta("trap", "Trap Lord", 140);
    // Labels differ in case only: still two presets (labels match exactly).
    content.AddMeta("House", "Loud House", 128, "house-loud/meta");
    content.AddList({"trap/meta", "house/meta", "house-loud/meta"});
    auto list = SettingsAssets::LoadPresetMetaList("PresetMetaList");
    ASSERT_EQ(list->presets.size(), 3u);
    EXPECT_EQ(list->presets[0]->Label, "trap");
    EXPECT_EQ(list->presets[1]->Label, "house");
    EXPECT_EQ(list->presets[2]->Label, "House");
}

}  // namespace
