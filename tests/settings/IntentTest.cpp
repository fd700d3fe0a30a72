/*
 * Checks an Intent as a keyed store of values, and how CommonTools::SetIntent puts one into
 * framework::ToolBox. The first two tests use a local Intent. The fixture tests write two presets
 * and a list to a content directory, install a GlobalSettings instance that names the list, and
 * read back what was registered through Registered().
 */
#include "settings/Intent.h"

#include <gtest/gtest.h>

#include "framework/ToolBox.h"
#include "settings/CommonTools.h"
#include "settings/GlobalSettings.h"
#include "support/ContentFixture.h"

namespace {

using settings::CommonTools;
using settings::Intent;
using settings::PresetMeta;
using settings::PresetMetaPtr;

TEST(Intent, GetExtraOfAMissingKeyRaisesMyIntentGonnaWrong) {
    Intent intent;
    try {
        intent.GetExtra(Intent::EXTRA_META);
        // FAIL ends the test here, so a GetExtra that returns normally cannot pass unnoticed.
        FAIL() << "no error";
    } catch (const settings::IntentKeyNotFound& e) {
        EXPECT_STREQ(e.what(), "my intent gonna wrong");
    }
}

TEST(Intent, PutExtraRefusesAKeyTwiceAndKeepsTheFirstValue) {
    Intent intent;
    auto meta = std::make_shared<const PresetMeta>(PresetMeta{"house", "Deep House", "", "", 125});
    EXPECT_EQ(&intent.PutExtra(Intent::EXTRA_META, meta), &intent);
    // The second value has another type as well, which shows that the refusal goes by key alone.
    EXPECT_THROW(intent.PutExtra(Intent::EXTRA_META, std::string("other")), std::invalid_argument);
    EXPECT_EQ(intent.GetExtraAs<PresetMetaPtr>("preset_meta"), meta);
    // The type asked for must be the one stored; a string is not converted from the preset
    // pointer.
    EXPECT_THROW(intent.GetExtraAs<std::string>("preset_meta"), std::bad_any_cast);
}

std::shared_ptr<settings::GlobalSettings> SettingsWithList() {
    auto s = std::make_shared<settings::GlobalSettings>(
        settings::GlobalSettings::Load(settings::GlobalSettings::ResourceFile()));
    // Must equal the key under which ContentFixture::AddList writes the list.
    s->PresetsMetaListKey = "PresetMetaList";
    return s;
}

class CommonToolsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        content.AddMeta("house", "Deep House", 125);
        content.AddMeta("trap", "Trap Lord", 140);
        // Two presets may not share a label (the list is refused, see PresetCatalogueTest).
        content.AddList({"house/meta", "trap/meta"});
        settings::GlobalSettings::SetInstance(SettingsWithList());
    }
    // Runs before the content member is destroyed, so the instance goes while its directory still
    // exists.
    void TearDown() override { settings::GlobalSettings::SetInstance(nullptr); }

    // Gives null when no Intent is registered, so a test can assert on it before dereferencing.
    static PresetMetaPtr Registered() {
        auto intent = framework::ToolBox::Get<Intent>();
        return intent ? intent->GetExtraAs<PresetMetaPtr>(Intent::EXTRA_META) : nullptr;
    }

    testsupport::ContentFixture content;
};

TEST_F(CommonToolsTest, SetIntentByLabelRegistersTheFirstMatchingPreset) {
    CommonTools::SetIntent("trap");
    ASSERT_NE(Registered(), nullptr);
    EXPECT_EQ(Registered()->PresetName, "Trap Lord");
    CommonTools::SetIntent("house");
    EXPECT_EQ(Registered()->PresetName, "Deep House");
}

TEST_F(CommonToolsTest, AnUnknownLabelKeepsTheRegisteredIntent) {
    CommonTools::SetIntent("trap");
    auto before = framework::ToolBox::Get<Intent>();
    // Near misses in case, a trailing space and the empty label: only an exact label matches.
    for (const char* label : {"lofi", "Trap", "trap ", ""}) {
        CommonTools::SetIntent(label);
        EXPECT_EQ(framework::ToolBox::Get<Intent>(), before) << label;
    }
}

TEST_F(CommonToolsTest, SetIntentWithAMetaReplacesTheRegisteredIntent) {
    auto meta = std::make_shared<const PresetMeta>(PresetMeta{"x", "X", "", "", 100});
    CommonTools::SetIntent(meta);
    auto first = framework::ToolBox::Get<Intent>();
    // The same meta again, so a different pointer below proves that a new Intent was made.
    CommonTools::SetIntent(meta);
    auto second = framework::ToolBox::Get<Intent>();
    EXPECT_NE(first, second);
    EXPECT_EQ(Registered(), meta);
}

}  // namespace
