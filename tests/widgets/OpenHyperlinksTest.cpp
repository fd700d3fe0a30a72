// Link colouring and tapping links: the documented cases of the hyperlink text.
#include <gtest/gtest.h>

#include <cstdio>

#include "../ui/UiTestSupport.h"
#include "os/Browser.h"
#include "ui/RichText.h"
#include "ui/Text.h"
#include "widgets/OpenHyperlinks.h"

namespace {

class OpenHyperlinksTest : public uitest::UiTest {
  protected:
    // The base set-up comes first to give a fresh scene. The list of opened addresses is shared by
    // the whole process, so it is emptied here; otherwise taps from an earlier test would be
    // counted.
    void SetUp() override {
        UiTest::SetUp();
        os::Browser::SetHeadless(true);
        os::Browser::ClearOpenedUrls();
    }
    // A one-line text at canvas (0, 1000), 1000 x 60, size 20: 10 units per character.
    ui::Text* MakeText(const std::string& text, widgets::OpenHyperlinks** links) {
        // The top edge is at 1000 + 60 = 1060, which is why taps below are written as 1060 minus a
        // distance from the top.
        scene::SceneObject* o = Box("Partners", nullptr, 0, 1000, 1000, 60);
        auto* t = o->AddComponent<ui::Text>();
        t->SetFontSize(20);
        // The text is in place before OpenHyperlinks is added, and tests read the coloured result
        // straight after this returns, without running a frame.
        t->SetText(text);
        *links = o->AddComponent<widgets::OpenHyperlinks>();
        return t;
    }
};

TEST_F(OpenHyperlinksTest, ColoursLinkLabelsOnceWithTheDefaultColour) {
    widgets::OpenHyperlinks* links = nullptr;
    ui::Text* t =
        MakeText("Read our <link=\"https://example.com/pp\">Privacy</link> notice", &links);
    EXPECT_EQ(t->GetText(),
              "Read our <link=\"https://example.com/pp\"><#3C78FF>Privacy</color></link> notice");
    // Becoming active runs the colouring again over text that already holds colour tags. The
    // result must be identical, or each activation would nest another pair of tags.
    t->Object()->SetActive(false);
    t->Object()->SetActive(true);  // active again: the match now holds </color>
    EXPECT_EQ(t->GetText(),
              "Read our <link=\"https://example.com/pp\"><#3C78FF>Privacy</color></link> notice");
    // The label is drawn in the link colour.
    bool found = false;
    for (const ui::RichRun& r : t->Document().runs)
        if (r.text == "Privacy") {
            // Guards against a loop that passes because no run matched.
            found = true;
            EXPECT_EQ(r.link, 0);
            // The default colour 3C78FF has red 0x3C = 60 and green 0x78 = 120.
            EXPECT_NEAR(r.color.r, 60 / 255.0f, 1e-4);
            EXPECT_NEAR(r.color.g, 120 / 255.0f, 1e-4);
        }
    EXPECT_TRUE(found);
}

TEST_F(OpenHyperlinksTest, TwoLinksAreColouredAndTheTapOpensTheOneUnderIt) {
    widgets::OpenHyperlinks* links = nullptr;
    ui::Text* t = MakeText(
        "<link=\"https://a.example\">Alpha</link>\n<LINK=\"https://b.example\">Beta</LINK>",
        &links);
    // Both labels are coloured although the second link is written in capitals: tag names match in
    // either case.
    EXPECT_NE(t->GetText().find("<#3C78FF>Alpha</color>"), std::string::npos);
    EXPECT_NE(t->GetText().find("<#3C78FF>Beta</color>"), std::string::npos);
    // Line 2 (y 24..48 from the top): "Beta" spans x 0..40.
    Tap(20, 1060 - 36);
    EXPECT_EQ(os::Browser::OpenedUrls(), (std::vector<std::string>{"https://b.example"}));
    // Beside the links: nothing.
    Tap(300, 1060 - 10);
    // x 60 is on the line of "Beta" but past its end at 40: the hit area is the label, not the
    // whole line.
    Tap(60, 1060 - 36);
    EXPECT_EQ(os::Browser::OpenedUrls().size(), 1u);
    Tap(20, 1060 - 10);
    EXPECT_EQ(os::Browser::OpenedUrls(),
              (std::vector<std::string>{"https://b.example", "https://a.example"}));
}

// Colouring goes by label text, not by position, so an equal word outside the link gets the link
// colour too.
TEST_F(OpenHyperlinksTest, ALabelAlsoUsedAsPlainTextIsColouredThereToo) {
    widgets::OpenHyperlinks* links = nullptr;
    links = nullptr;
    ui::Text* t = MakeText("Ads by <link=\"https://ads.example\">Ads</link>.", &links);
    EXPECT_EQ(t->GetText(),
              "<#3C78FF>Ads</color> by <link=\"https://ads.example\"><#3C78FF>Ads</color></link>.");
    links->LinkColor = {1, 0, 0.5f, 1};
    // Channels are rounded to the nearest byte: 0.5 x 255 = 127.5 becomes 128, written as 80.
    EXPECT_EQ(links->LinkColorTag(), "<#FF0080>");
}

// An authored entry takes the tap over completely: the listener is called once and no address is
// opened.
TEST_F(OpenHyperlinksTest, AuthoredListenersRunInsteadOfTheBrowser) {
    struct Counter : scene::Component {
        int hits = 0;
    };
    widgets::OpenHyperlinks* links = nullptr;
    ui::Text* t = MakeText("<link=\"https://x.example\">X</link>", &links);
    auto* counter = t->Object()->AddComponent<Counter>();
    scene::Listeners::Authored entry;
    entry.targetPath = "";
    entry.componentType = "TestLinkCounter";
    entry.method = "Hit";
    // The target is set directly here, and the cast in invoke relies on it being this very
    // Counter.
    entry.target = scene::Ref<scene::Component>(counter);
    entry.invoke = [](scene::Component& c, const nlohmann::json&) {
        ++static_cast<Counter&>(c).hits;
    };
    links->OnClick.AddAuthored(entry);
    // 10 below the top edge, and x 5 lies within the single character's 0..10.
    Tap(5, 1050);
    EXPECT_EQ(counter->hits, 1);
    EXPECT_TRUE(os::Browser::OpenedUrls().empty());
    Tap(500, 1050);  // not on the link
    EXPECT_EQ(counter->hits, 1);
}

// A label's text is coloured where it is plain text; link addresses and the other markup
// keep their exact bytes, so what is drawn and where a tap leads stay right.
TEST_F(OpenHyperlinksTest, AddressesAndTagsAreNeverRewritten) {
    struct Case {
        const char* name;
        std::string text;
        std::string coloured;
    };
    // Each label also turns up where a plain search and replace would do damage: in an address, as
    // a tag name, or within another label. In the last case "Privacy" also occurs in "Privacy
    // Policy", which must get one pair of tags around the whole label and none inside it.
    const Case cases[] = {
        {"label inside the address", "<link=\"https://x.test/a\">a</link>",
         "<link=\"https://x.test/a\"><#3C78FF>a</color></link>"},
        {"label is a tag name", "<b>b</b> <link=\"https://b.test\">b</link>",
         "<b><#3C78FF>b</color></b> <link=\"https://b.test\"><#3C78FF>b</color></link>"},
        {"label is the link tag's name", "<link=\"https://link.test\">link</link>",
         "<link=\"https://link.test\"><#3C78FF>link</color></link>"},
        {"label inside a colour tag",
         "<color=#FF0000>red</color> <link=\"https://c.test/color\">color</link>",
         "<color=#FF0000>red</color> <link=\"https://c.test/color\"><#3C78FF>color</color></link>"},
        {"label in plain text and address",
         "Partner: <link=\"https://partner.test/Partner\">Partner</link>",
         "<#3C78FF>Partner</color>: <link=\"https://partner.test/Partner\"><#3C78FF>Partner</color>"
         "</link>"},
        {"two links with one label",
         "<link=\"https://one.test\">Ads</link> and <link=\"https://two.test\">Ads</link>",
         "<link=\"https://one.test\"><#3C78FF>Ads</color></link> and "
         "<link=\"https://two.test\"><#3C78FF>Ads</color></link>"},
        {"a longer label wins where labels overlap",
         "<link=\"https://pp.test\">Privacy Policy</link>, <link=\"https://p.test\">Privacy</link>",
         "<link=\"https://pp.test\"><#3C78FF>Privacy Policy</color></link>, "
         "<link=\"https://p.test\"><#3C78FF>Privacy</color></link>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        widgets::OpenHyperlinks* links = nullptr;
        ui::Text* t = MakeText(c.text, &links);
        EXPECT_EQ(t->GetText(), c.coloured);
        // The addresses the text engine reports are the authored ones.
        const ui::RichDocument before = ui::RichText::Parse(c.text, {}, false);
        // Stops the test when the counts differ, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(t->Document().links.size(), before.links.size());
        for (size_t i = 0; i < before.links.size(); ++i)
            EXPECT_EQ(t->Document().links[i].id, before.links[i].id);
        // Colouring may add only markup, so the text without its tags has to stay the same.
        EXPECT_EQ(t->Document().PlainText(), before.PlainText());
        // The next case builds its label at the same rect, so this one is dropped first.
        t->Object()->Destroy();
    }
}

// Thousands of links, thousands of them with the same label, and a link body of 50,000
// characters are coloured in one pass.
TEST_F(OpenHyperlinksTest, ManyLinksAndAHugeLinkBodyAreColoured) {
    // The expected text is built alongside the input, so the comparison covers every byte,
    // including the separators between links.
    std::string text, expected;
    for (int i = 0; i < 3000; ++i) {
        // The longest label, "P2999", takes five characters and the terminator, which fits in 8.
        char label[8];
        std::snprintf(label, sizeof label, "P%04d", i);
        // The address ends in the label itself, so each of the 3000 distinct links also checks
        // that addresses stay untouched.
        const std::string link = std::string("<link=\"https://p.test/") + label + "\">";
        text += link + label + "</link>, ";
        expected += link + "<#3C78FF>" + label + "</color></link>, ";
        // And as many links that share one label.
        text += "<link=\"https://ads.test/Ads\">Ads</link> ";
        expected += "<link=\"https://ads.test/Ads\"><#3C78FF>Ads</color></link> ";
    }
    // One unbroken word, so the label to be matched is itself 50,000 characters long.
    const std::string body(50000, 'w');
    text += "<link=\"https://long.test\">" + body + "</link>";
    expected += "<link=\"https://long.test\"><#3C78FF>" + body + "</color></link>";
    widgets::OpenHyperlinks* links = nullptr;
    ui::Text* t = MakeText(text, &links);
    EXPECT_EQ(t->GetText(), expected);
    // Already coloured: nothing changes when it becomes active again.
    t->Object()->SetActive(false);
    // The second pass meets 6001 links that are already coloured and must leave each as it is.
    t->Object()->SetActive(true);
    EXPECT_EQ(t->GetText(), expected);
}

}  // namespace
