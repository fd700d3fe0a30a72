// The keyboard map and keyboard play of pads.
#include <gtest/gtest.h>

#include <set>

#include "EngineHarness.h"
#include "PadGridFixture.h"
#include "core/Log.h"
#include "presets/KeyboardMap.h"
#include "ui/Text.h"

namespace presetstest {
namespace {

// Inserting into the set fails for a key seen before, so no two sounds share a key, and the lookup
// back shows that both directions agree. Ids just outside 0 to 47 give an empty key.
TEST(KeyboardMap, EverySoundIdHasItsOwnKeyAndBack) {
    std::set<std::string> keys;
    for (int id = 0; id < 48; ++id) {
        const std::string key = presets::KeyForSoundId(id);
        ASSERT_FALSE(key.empty()) << id;
        EXPECT_TRUE(keys.insert(key).second) << "duplicate key " << key;
        EXPECT_EQ(presets::SoundIdForKey(key), id) << key;
    }
    EXPECT_EQ(presets::KeyForSoundId(-1), "");
    EXPECT_EQ(presets::KeyForSoundId(48), "");
}

// Each keyboard column holds four ids from top to bottom, so the id is column * 4 + row, counted
// from 0. "0" heads column 9 and gives 36, "/" is row 3 of that column and gives 39, "=" heads
// column 11 and gives 44. Upper and lower case are the same key, and a key outside the map, or an
// empty name, gives -1.
TEST(KeyboardMap, SoundIdsGoDownTheKeyboardColumns) {
    struct Case {
        const char* key;
        int id;
    };
    for (const Case& c : {Case{"1", 0}, Case{"Q", 1}, Case{"A", 2}, Case{"Z", 3}, Case{"2", 4},
                          Case{"w", 5}, Case{"3", 8}, Case{"0", 36}, Case{"/", 39}, Case{"=", 44},
                          Case{"Return", 46}, Case{"return", 46}, Case{"\\", 47}, Case{"Space", -1},
                          Case{"", -1}, Case{"F1", -1}, Case{"Left Shift", -1}}) {
        EXPECT_EQ(presets::SoundIdForKey(c.key), c.id) << c.key;
    }
}

class KeyboardPlayTest : public PadGridTest {};

// A key holds a pad just as a finger does, and the two count separately: the pad lets go only when
// the last of them is released.
TEST_F(KeyboardPlayTest, KeyPressAndReleaseActLikeATouch) {
    enginetest::EngineHarness h;
    h.MakeEngine(8, 6, 120);
    Build();
    host->engine = &h.Engine();
    grid->SetSoundEngineController(&h.Engine());
    // Clears the look the pads were built with, so that the active and inactive looks checked
    // below come from the presses.
    grid->SetInactiveAll();
    auto* a = SoundPad(5);   // one-shot
    auto* b = SoundPad(17);  // one-shot
    core::LogCapture log;
    a->PressFromKey();
    a->PressFromKey();  // auto-repeat while held
    b->PressFromKey();
    // One click for two presses: while the key holds the pad, a repeated press must not strike the
    // sound again.
    EXPECT_EQ(log.Count(core::LogLevel::Info, "sound pad asset click: 5"), 1);
    EXPECT_TRUE(ShowsLook(*a, Look::Active));
    EXPECT_TRUE(ShowsLook(*b, Look::Active));
    // A finger on the key-held pad keeps it held when the key goes up.
    scene::PointerEvent finger;
    finger.pointerId = 3;
    a->OnPointerDown(finger);
    a->ReleaseFromKey();
    EXPECT_TRUE(ShowsLook(*a, Look::Active));
    a->OnPointerUp(finger);
    EXPECT_TRUE(ShowsLook(*a, Look::Inactive));
    b->ReleaseFromKey();
    EXPECT_TRUE(ShowsLook(*b, Look::Inactive));
    // A hidden pad does not play.
    log.Clear();
    // The test does not hide this pad itself; it counts on Build() leaving the effect pads hidden.
    FxPad(0)->PressFromKey();
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(FxPad(0)->IsHeld());
}

TEST_F(KeyboardPlayTest, KeyHintIsOneSmallUntouchableLabel) {
    Build();
    auto* pad = SoundPad(0);
    pad->SetKeyHint("1");
    // The second call must change the label made by the first one, not add another child, which is
    // what the count below checks.
    pad->SetKeyHint("Q");
    int hints = 0;
    for (auto* child : pad->Object()->Children())
        hints += child->Name() == "KeyHint";
    EXPECT_EQ(hints, 1);
    auto* hint = pad->Object()->FindChild("KeyHint")->GetComponent<ui::Text>();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->GetText(), "Q");
    EXPECT_EQ(hint->FontSize(), 22);
    // The label lies on top of the pad, so it must not take the touches meant for the pad.
    EXPECT_FALSE(hint->RaycastTarget());
    // The pad's own label stays its text view.
    pad->BuildView();
    // The hint is a text component below the pad too, so building the view again must not pick it
    // up as the pad's label.
    EXPECT_NE(pad->TextView.Get(), hint);
    // An empty hint hides the label and does not destroy it, so the pointer fetched above is still
    // good.
    pad->SetKeyHint("");
    EXPECT_FALSE(hint->Object()->ActiveSelf());
}

}  // namespace
}  // namespace presetstest

namespace presetstest {
namespace {

TEST(KeyboardMap, PadsShowShortKeyNames) {
    struct Case {
        const char* key;
        const char* shown;
    };
    for (const Case& c : {Case{"Right Shift", "\u21e7R"}, Case{"Return", "\u21b5"}, Case{"Q", "Q"},
                          Case{";", ";"}, Case{"\\", "\\"}, Case{"Left Shift", "\u21e7L"}}) {
        EXPECT_EQ(presets::ShortKeyName(c.key), c.shown) << c.key;
    }
    // Every key of the map shows as at most two characters.
    for (int id = 0; id < 48; ++id) {
        const std::string shown = presets::ShortKeyName(presets::KeyForSoundId(id));
        int codePoints = 0;
        // Counts UTF-8 characters, not bytes, by skipping continuation bytes, whose top two bits
        // are 10. The shift arrow followed by R is four bytes long but counts as 2.
        for (unsigned char ch : shown)
            codePoints += (ch & 0xC0) != 0x80;
        EXPECT_LE(codePoints, 2) << presets::KeyForSoundId(id);
    }
}

class KeyHintTest : public PadGridTest {};

// The hint stays inside its pad whatever its length, and takes the label's colour
// (fainter) in every look, so it reads on a bright pad as on a dark one.
TEST_F(KeyHintTest, HintStaysInsideThePadAndFollowsTheLabelColour) {
    Build();
    presets::PadAsset* pad = SoundPad(0);
    for (const char* hint : {"Q", "\u21e7R", "Right Shift Extra Long"}) {
        SCOPED_TRACE(hint);
        pad->SetKeyHint(hint);
        scene::SceneObject* child = pad->Object()->FindChild("KeyHint");
        ASSERT_NE(child, nullptr);
        auto* text = child->GetComponent<ui::Text>();
        const scene::Rect box = child->Rect().CanvasRectBounds();
        const scene::Rect padRect = pad->Object()->Rect().CanvasRectBounds();
        EXPECT_GE(box.x, padRect.x);
        EXPECT_LE(box.x + box.width, padRect.x + padRect.width);
        // The long text has to be brought inside the box by the layout; a box inside the pad alone
        // would not show that the text is.
        EXPECT_LE(text->Layout().width, box.width);
    }
    // The hint is not set again in this loop, so each change of look must recolour it along with
    // the label.
    for (Look look : {Look::Inactive, Look::Active, Look::Waiting, Look::Loading}) {
        switch (look) {
            case Look::Inactive:
                pad->SetInactive();
                break;
            case Look::Active:
                pad->SetActive();
                break;
            case Look::Waiting:
                pad->SetWaiting();
                break;
            case Look::Loading:
                pad->SetLoading();
                break;
        }
        auto* hint = pad->Object()->FindChild("KeyHint")->GetComponent<ui::Text>();
        const gfx::Color label = pad->TextView->GetColor();
        EXPECT_EQ(hint->GetColor().r, label.r);
        EXPECT_EQ(hint->GetColor().g, label.g);
        EXPECT_EQ(hint->GetColor().b, label.b);
        // The factor multiplies the label's own alpha, so a look that fades its label fades the
        // hint with it.
        EXPECT_FLOAT_EQ(hint->GetColor().a, label.a * presets::PadAsset::kKeyHintAlpha);
    }
}

}  // namespace
}  // namespace presetstest
