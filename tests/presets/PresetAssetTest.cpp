// The pad grid: pushing the engine to the pads, labels and views, the looks of all pads,
// sorting effect pads into their cells, cell sizing, and loading a grid from a file.
#include <gtest/gtest.h>

#include <string>

#include "EngineHarness.h"
#include "PadGridFixture.h"
#include "core/Log.h"
#include "presets/DelayFxPadAsset.h"
#include "presets/GridLayoutMerger.h"
#include "presets/LoopPadAsset.h"
#include "presets/OneshotPadAsset.h"
#include "presets/SliderWithRefs.h"
#include "scene/AssetRef.h"
#include "scene/ComponentRegistry.h"
#include "scene/SceneLoader.h"
#include "scene/SceneManager.h"
#include "ui/GridLayout.h"
#include "ui/Text.h"

namespace presetstest {
namespace {

using core::LogLevel;

class PresetAssetTest : public PadGridTest {};

// No call follows Build: labels, views and the Loading look all have to come from the grid waking
// when it is attached. The log capture is opened first because the sample count is checked during
// that wake.
TEST_F(PresetAssetTest, WakingGridLabelsAndBuildsEveryPadInTheLoadingLook) {
    core::LogCapture log;
    Build();
    EXPECT_FALSE(log.Contains(LogLevel::Error, "wrong number of samples"));
    ASSERT_TRUE(grid->HasPadAssets());
    EXPECT_EQ(grid->PadAssets().size(), 64u);  // inactive effect pads included
    for (int id = 0; id < 48; ++id) {
        SCOPED_TRACE(id);
        auto* pad = SoundPad(id);
        // AddPad set Text to "Pad 0" and so on, so "Sound 0" can only have come from the grid's
        // SoundPadLabels.
        EXPECT_EQ(pad->Text, "Sound " + std::to_string(id));
        ASSERT_TRUE(pad->TextView);
        EXPECT_EQ(pad->TextView->GetText(), "Sound " + std::to_string(id));
        EXPECT_EQ(pad->GetPresetAsset(), grid);
        EXPECT_EQ(pad->Object()->Rect().z, 0);
        EXPECT_TRUE(ShowsLook(*pad, Look::Loading));
    }
    // Effect pads are built (label shown) but keep their authored look.
    ASSERT_TRUE(FxPad(0)->TextView);
    EXPECT_EQ(FxPad(0)->TextView->GetText(), "FxPad");
    // Nothing has painted the effect pads yet, so their images and text do not hold the colours of
    // their Colors set.
    EXPECT_FALSE(ShowsLook(*FxPad(0), Look::Loading));
}

// The grid compares its active sound pads with SoundReferences and builds views only if the counts
// agree. The first case switches off pad 13 (47 against 48), the second drops a reference (48
// against 47), so the check is exercised from both sides.
TEST_F(PresetAssetTest, MismatchedSampleCountLogsAndBuildsNoViews) {
    struct Case {
        const char* name;
        int inactiveSoundPad;
        int references;
    };
    for (const Case& c :
         {Case{"47 active pads, 48 references", 13, 48}, Case{"48 pads, 47 references", -1, 47}}) {
        SCOPED_TRACE(c.name);
        // Each case builds its own grid, so the previous one is removed from the scene before the
        // next Build.
        scene::SceneManager::Instance().ResetForTests();
        core::LogCapture log;
        GridOptions o;
        o.inactiveSoundPad = c.inactiveSoundPad;
        o.references = c.references;
        Build(o);
        EXPECT_EQ(log.Count(LogLevel::Error, "wrong number of samples"), 1);
        // The pads know the grid but have no parts found and no labels assigned.
        EXPECT_EQ(grid->PadAssets().size(), 64u);
        // Text still being "Pad N" shows that the labels were not handed out either: the failed
        // check stops the work before it touches a pad's text or view.
        for (int id = 0; id < 48; ++id) {
            EXPECT_FALSE(SoundPad(id)->TextView) << id;
            EXPECT_EQ(SoundPad(id)->Text, "Pad " + std::to_string(id));
        }
        auto* layout = gridObject->GetComponent<ui::GridLayout>();
        // Build leaves cellSize at its default of 100, while merging 800 x 600 with 8 x 6 cells
        // and spacing 10 would have made it 90.
        EXPECT_EQ(layout->cellSize.x, 100);  // not merged
        // Attaching the engine again fails the same way.
        log.Clear();
        // A null engine is enough here, as setting the engine reruns the same count check whatever
        // the value.
        grid->SetSoundEngineController(nullptr);
        EXPECT_EQ(log.Count(LogLevel::Error, "wrong number of samples"), 1);
    }
}

// Painting everything Inactive first gives the effect pads a known look. After SetLoadingAll they
// must still show it, which tells "left alone" apart from "painted in some other way".
TEST_F(PresetAssetTest, LoadingLeavesEffectPadsWhileOtherLooksPaintEveryPad) {
    Build();
    grid->SetInactiveAll();
    for (auto* pad : grid->PadAssets())
        EXPECT_TRUE(ShowsLook(*pad, Look::Inactive)) << pad->Name();

    grid->SetLoadingAll();
    for (int id = 0; id < 48; ++id)
        EXPECT_TRUE(ShowsLook(*SoundPad(id), Look::Loading)) << id;
    for (int n = 0; n < 16; ++n)
        EXPECT_TRUE(ShowsLook(*FxPad(n), Look::Inactive)) << n;

    // Plain function pointers: with member pointers in this table, GCC 12's
    // undefined-behaviour sanitizer stops the test at the call (a member access through a
    // misaligned `this`).
    struct Case {
        void (*op)(presets::PresetAsset&);
        Look look;
    };
    // Each look differs from the one before it, so a pass that skipped a pad would leave the
    // previous colours and fail. Inactive comes last, after Waiting, for the same reason.
    const Case cases[] = {
        {[](presets::PresetAsset& g) { g.SetActiveAll(); }, Look::Active},
        {[](presets::PresetAsset& g) { g.SetWaitingAll(); }, Look::Waiting},
        {[](presets::PresetAsset& g) { g.SetInactiveAll(); }, Look::Inactive},
    };
    for (const Case& c : cases) {
        c.op(*grid);
        for (auto* pad : grid->PadAssets())
            EXPECT_TRUE(ShowsLook(*pad, c.look)) << pad->Name() << " look " << int(c.look);
    }
}

TEST_F(PresetAssetTest, SettingTheEngineTwiceRebuildsAndThePadsKeepTheLastEngine) {
    enginetest::EngineHarness h1;
    h1.MakeEngine(8, 6, 120);
    auto& first = h1.Engine();
    enginetest::EngineHarness h2;
    h2.MakeEngine(8, 6, 120);
    auto& second = h2.Engine();

    GridOptions o;
    // With no host above the grid, the engine the pads report can only be the one given to the
    // grid.
    o.withHost = false;
    Build(o);
    grid->SetSoundEngineController(&first);
    for (auto* pad : grid->PadAssets())
        EXPECT_EQ(pad->PeekSoundEngineController(), &first);

    // Three stale states are planted before the second engine is set: a changed entry in the
    // grid's labels, a wrong text in the view and a progress value of 0.6. The rebuild has to
    // write the new label and put the progress back to 0.
    grid->SoundPadLabels[3] = "Renamed";
    SoundPad(3)->TextView->SetText("stale");
    SoundPad(3)->Slider->SetValue(0.6f);
    grid->SetSoundEngineController(&second);
    EXPECT_EQ(grid->GetSoundEngineController(), &second);
    for (auto* pad : grid->PadAssets())
        EXPECT_EQ(pad->PeekSoundEngineController(), &second) << pad->Name();
    EXPECT_EQ(SoundPad(3)->TextView->GetText(), "Renamed");
    EXPECT_EQ(SoundPad(3)->Slider->Value(), 0);
}

TEST_F(PresetAssetTest, PadsTakeTheEngineOfTheScreenAboveThem) {
    enginetest::EngineHarness h;
    h.MakeEngine(8, 6, 120);
    Build();
    // The engine is set after Build, so the pads could not have found it when the grid woke;
    // PushToPads makes them look again.
    host->engine = &h.Engine();
    // The grid hands out nothing; each pad's view finds the screen's engine.
    grid->PushToPads();
    for (auto* pad : grid->PadAssets())
        EXPECT_EQ(pad->PeekSoundEngineController(), &h.Engine()) << pad->Name();
}

TEST_F(PresetAssetTest, SortHierarchyPutsEffectPadsIntoTheirCells) {
    GridOptions o;
    // Without Build's effect pads the 48 sound pads are contiguous and the sort has to interleave
    // the ones added below. These are added to a grid that is already awake.
    o.effectPads = false;
    Build(o);
    // 48 sound pads, then the effect pads in name order, scaled oddly, and one pad whose
    // name matches no cell.
    std::vector<presets::PadAsset*> fx;
    for (int n = 0; n < 16; ++n) {
        const std::string name = n == 0 ? "FxPad" : "FxPad (" + std::to_string(n) + ")";
        auto* pad = AddPad<presets::DelayFxPadAsset>(*gridObject, name, 80 + n);
        pad->Object()->Rect().localScale = {0.5f, 2, 3};
        fx.push_back(pad);
    }
    auto* stray = AddPad<presets::DelayFxPadAsset>(*gridObject, "FxPad (16)", 99);
    // Put the stray first so it really has to move to the end.
    stray->Object()->SetSiblingIndex(0);

    grid->SortHierarchy();

    ASSERT_EQ(gridObject->ChildCount(), 65u);
    // Effect pad n belongs in cell 8 * (n / 2) + 5, plus 2 when n is odd. For n = 5 that is 16 + 5
    // + 2 = 23.
    const int expected[16] = {5, 7, 13, 15, 21, 23, 29, 31, 37, 39, 45, 47, 53, 55, 61, 63};
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(fx[n]->Object()->GetSiblingIndex(), expected[n]) << fx[n]->Name();
        EXPECT_EQ(presets::PresetAsset::FxPadIndexForName(fx[n]->Name()), expected[n]);
        const auto s = fx[n]->Object()->Rect().localScale;
        EXPECT_EQ(s.x, 1);
        EXPECT_EQ(s.y, 1);
        EXPECT_EQ(s.z, 1);
    }
    // 48 sound pads and 16 effect pads fill cells 0 to 63, so a pad without a cell ends up last,
    // at 64.
    EXPECT_EQ(stray->Object()->GetSiblingIndex(), 64);
    // Sound pads keep their relative order in the other cells.
    int last = -1;
    // Strictly rising indices prove that the order by id survived, and the two remainders that no
    // sound pad took a cell reserved for effects.
    for (int id = 0; id < 48; ++id) {
        const int index = SoundPad(id)->Object()->GetSiblingIndex();
        EXPECT_GT(index, last) << id;
        EXPECT_NE(index % 8, 5);
        EXPECT_NE(index % 8, 7);
        last = index;
    }
    // The name match is strict: a number past 15, lower case, a missing space, a leading zero and
    // another prefix each give -1.
    for (const char* name : {"FxPad (16)", "fxpad", "FxPad(1)", "FxPad (01)", "Pad 1"})
        EXPECT_EQ(presets::PresetAsset::FxPadIndexForName(name), -1) << name;
}

// A cell is the grid side divided by the count, less one spacing: 800 / 8 - 10 = 90 and 600 / 6 -
// 10 = 90. In the second case 1000 / 8 - 16 = 109 and 900 / 6 - 16 = 134. One spacing is taken off
// per cell, not one fewer than the number of cells.
TEST_F(PresetAssetTest, MergerSizesTheCellsFromTheGridRect) {
    struct Case {
        float width, height;
        int x, y;
        float spacing;
        float cellW, cellH;
    };
    for (const Case& c : {Case{800, 600, 8, 6, 10, 90, 90}, Case{1000, 900, 8, 6, 16, 109, 134},
                          Case{800, 600, 4, 3, 0, 200, 200}}) {
        SCOPED_TRACE(c.width);
        scene::SceneManager::Instance().ResetForTests();
        GridOptions o;
        o.width = c.width;
        o.height = c.height;
        Build(o);
        auto* merger = gridObject->GetComponent<presets::GridLayoutMerger>();
        auto* layout = gridObject->GetComponent<ui::GridLayout>();
        merger->xCount = c.x;
        merger->yCount = c.y;
        merger->spacing = c.spacing;
        // Build has already merged once while the grid woke, so the size is overwritten with 1
        // before each path; otherwise the earlier result could pass for the new one.
        layout->cellSize = {1, 1};
        merger->Merge();
        EXPECT_FLOAT_EQ(layout->cellSize.x, c.cellW);
        EXPECT_FLOAT_EQ(layout->cellSize.y, c.cellH);
        // The grid's view building merges too.
        layout->cellSize = {1, 1};
        grid->PushToPads();
        EXPECT_FLOAT_EQ(layout->cellSize.x, c.cellW);
        // And so does the first frame (Start).
        layout->cellSize = {1, 1};
        scene::SceneManager::Instance().UpdateAll();
        EXPECT_FLOAT_EQ(layout->cellSize.x, c.cellW);
    }
}

TEST_F(PresetAssetTest, MergerWithoutCellsLogsAndKeepsTheLayout) {
    Build();
    auto* merger = gridObject->GetComponent<presets::GridLayoutMerger>();
    auto* layout = gridObject->GetComponent<ui::GridLayout>();
    const auto before = layout->cellSize;
    // A count of 0 would be a divisor in the cell size, so Merge reports it and leaves the layout
    // as it was.
    merger->xCount = 0;
    core::LogCapture log;
    merger->Merge();
    EXPECT_TRUE(log.ContainsSubstring("xCount and yCount must be above 0"));
    EXPECT_EQ(layout->cellSize.x, before.x);
}

TEST_F(PresetAssetTest, PresetMetaResolvesThroughTheAssetResolver) {
    auto meta = std::make_shared<settings::PresetMeta>();
    meta->Label = "house";
    meta->Bpm = 125;
    // The result travels as a pointer to const void, which carries no type, so the resolver
    // compares the requested type as well as the key. It throws for anything else, which the
    // second half of the test relies on.
    scene::AssetRef::SetResolver(
        [meta](const std::string& key, std::type_index type) -> std::shared_ptr<const void> {
            if (key == "house/meta" && type == std::type_index(typeid(settings::PresetMeta)))
                return meta;
            throw std::invalid_argument("unknown asset " + key);
        });
    Build();
    // Replaces the meta object Build had set directly; the label "house" and 125 bpm show that the
    // new reference is resolved in its place.
    grid->PresetMeta = scene::AssetRef("house/meta");
    ASSERT_TRUE(grid->GetPresetMeta());
    EXPECT_EQ(grid->GetPresetMeta()->Label, "house");
    EXPECT_EQ(grid->Bpm(), 125);

    core::LogCapture log;
    // The resolver throws for this key. The grid turns that into a null meta, a tempo of 0 and a
    // log line with the key, and must not fall back on the meta it resolved before.
    grid->PresetMeta = scene::AssetRef("missing/meta");
    EXPECT_EQ(grid->GetPresetMeta(), nullptr);
    EXPECT_EQ(grid->Bpm(), 0);
    EXPECT_TRUE(log.ContainsSubstring("missing/meta"));
}

TEST_F(PresetAssetTest, GridLoadsFromAFileWithTheAuthoredFieldNames) {
    auto meta = std::make_shared<settings::PresetMeta>();
    meta->Label = "mini";
    meta->Bpm = 100;
    // Gives null for other keys, such as the two sample references, instead of throwing.
    scene::AssetRef::SetResolver(
        [meta](const std::string& key, std::type_index) -> std::shared_ptr<const void> {
            if (key == "mini/meta")
                return meta;
            return nullptr;
        });
    auto pad = [](const std::string& name, const nlohmann::json& padComponent) {
        nlohmann::json colors = nlohmann::json::object();
        // Every colour gets the same value except PadActiveColor, so the check at the end can tell
        // that this one field was read and painted.
        for (const auto& f : presets::Colors::AllFields())
            colors[f.name] = "#102030";
        colors["PadActiveColor"] = "#FF4D5E";
        return nlohmann::json{
            {"name", name},
            {"components",
             {{{"type", "Image"}, {"fields", {{"color", "#58242E"}}}},
              padComponent,
              {{"type", "Colors"}, {"fields", colors}}}},
            {"children",
             {{{"name", "Label"},
               {"components", {{{"type", "Text"}, {"fields", {{"text", "x"}}}}}}},
              {{"name", "Progress"},
               {"components", {{{"type", "SliderWithRefs"}, {"fields", {{"value", 0.5}}}}}},
               {"children",
                {{{"name", "Background"}, {"components", {{{"type", "Image"}}}}},
                 {{"name", "Fill"}, {"components", {{{"type", "Image"}}}}}}}}}}};
    };
    // Equal anchors make sizeDelta the actual size, so the grid is 400 x 200 whatever its parent.
    // In these nested braces a list made only of pairs that start with a string becomes an object
    // and other lists become arrays, so adding or dropping a brace changes the structure.
    nlohmann::json prefab = {
        {"name", "Grid"},
        {"rect", {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"sizeDelta", {400, 200}}}},
        {"components",
         {{{"type", "PresetAsset"},
           {"fields",
            {{"PresetMeta", {{"asset", "mini/meta"}}},
             {"SoundReferences", {{{"asset", "mini/sample/00"}}, {{"asset", "mini/sample/01"}}}},
             {"SoundPadLabels", {"Kick", "Snare"}}}}},
          {{"type", "GridLayout"}, {"fields", {{"cellSize", {10, 10}}}}},
          {{"type", "GridLayoutMerger"},
           {"fields", {{"xCount", 2}, {"yCount", 1}, {"spacing", 20}}}}}},
        {"children",
         {pad("Pad 0", {{"type", "LoopPadAsset"}, {"fields", {{"Text", "Groove"}}}}),
          pad("FxPad", {{"type", "DelayFxPadAsset"},
                        {"fields",
                         {{"Text", "DELAY"},
                          {"TempoSync", true},
                          {"TimeMs", 0.0},
                          {"measurementValue", 0.125},
                          {"modValue", 1.5},
                          {"Feedback", 0.4},
                          {"Mix", 0.3}}}}),
          pad("Pad 1", {{"type", "OneshotPadAsset"}, {"fields", {{"Text", "Hit"}}}})}}};
    // The effect pad sits between the two sound pads but is inactive, and two references must
    // still match two sound pads.
    prefab["children"][1]["active"] = false;

    core::LogCapture log;
    scene::SceneObject* root = scene::SceneLoader::Instantiate(prefab, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(log.Contains(LogLevel::Error, "wrong number of samples"));
    auto* g = root->GetComponent<presets::PresetAsset>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->SoundReferences.size(), 2u);
    EXPECT_EQ(g->SoundReferences[1].Key(), "mini/sample/01");
    EXPECT_EQ(g->Bpm(), 100);
    auto* loop = root->Find("Pad 0")->GetComponent<presets::LoopPadAsset>();
    auto* hit = root->Find("Pad 1")->GetComponent<presets::OneshotPadAsset>();
    auto* delay = root->Find("FxPad")->GetComponent<presets::DelayFxPadAsset>();
    ASSERT_TRUE(loop && hit && delay);
    // Labels go to the sound pads in order and replace the authored "Groove" and "Hit". The effect
    // pad between them uses up no label and keeps its own "DELAY".
    EXPECT_EQ(loop->TextView->GetText(), "Kick");  // labels from the grid
    EXPECT_EQ(hit->TextView->GetText(), "Snare");
    EXPECT_EQ(delay->TextView->GetText(), "DELAY");
    EXPECT_TRUE(delay->TempoSync);
    EXPECT_FLOAT_EQ(delay->Feedback, 0.4f);
    // Tempo sync ignores the authored TimeMs of 0. At the meta's 100 bpm four beats last 2400 ms;
    // times 0.125 is 300, and times modValue 1.5 is 450.
    EXPECT_FLOAT_EQ(delay->Time(), 450.0f);
    // The file says 0.5, but building the view resets the progress.
    EXPECT_EQ(loop->Slider->Value(), 0);
    EXPECT_TRUE(loop->Slider->Background() && loop->Slider->Fill());
    // 400 / 2 - 20 = 180, in place of the authored 10.
    EXPECT_EQ(root->GetComponent<ui::GridLayout>()->cellSize.x, 180);
    loop->SetActive();
    EXPECT_EQ(loop->PadBackgroundImage->GetColor().r, 1.0f);  // #FF4D5E
}

TEST_F(PresetAssetTest, RegistrationKnowsTheConcreteAndAbstractTypes) {
    auto& r = scene::ComponentRegistry::Instance();
    for (const char* name : {"PresetAsset", "GridLayoutMerger", "LoopPadAsset", "OneshotPadAsset",
                             "Colors", "SliderWithRefs", "DelayFxPadAsset", "StutterPadAsset",
                             "TremoloFxPadAsset", "DistortionFxPadAsset", "FlangerFxPadAsset",
                             "LpfFxPadAsset", "PitchFxPadAsset", "XYTouchZone"})
        EXPECT_NE(r.Create(name), nullptr) << name;
    // Abstract types are registered so that they can be found by name, but they cannot be
    // instantiated, so Create throws instead of returning null.
    for (const char* name :
         {"PadAsset", "SoundPadAsset", "FxPadAsset", "TimedFxPadAsset", "SoundEngineHost"}) {
        ASSERT_NE(r.Find(name), nullptr) << name;
        EXPECT_THROW(r.Create(name), std::invalid_argument) << name;
    }
    // A progress bar is a slider; authored slider fields apply to it.
    EXPECT_NE(r.Find("SliderWithRefs")->FindField("fillRect"), nullptr);
    EXPECT_NE(r.Find("DelayFxPadAsset")->FindField("measurementValue"), nullptr);
    // Text is a member of PadAsset, so finding it on LoopPadAsset shows that field lookup reaches
    // inherited fields.
    EXPECT_NE(r.Find("LoopPadAsset")->FindField("Text"), nullptr);
}

TEST_F(PresetAssetTest, PadWithoutColoursIsReportedOnceAndNotPainted) {
    Build();
    auto* pad = SoundPad(1);
    scene::Component::Destroy(pad->colors.Get());
    // Destroy only queues the component. The queue has to run before BuildView, so that the pad
    // looks for its colours when they are really gone.
    scene::SceneManager::Instance().ProcessDestroyQueue();
    pad->BuildView();
    // Opened after BuildView, so only messages from painting count. Two attempts must give a
    // single line, and that line has to name the pad.
    core::LogCapture log;
    const Painted before = ReadPaint(*pad);
    pad->SetActive();
    pad->SetInactive();
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.ContainsSubstring("Pad 1"));
    // ReadPaint is used instead of ShowsLook because the latter needs the Colors component that
    // was just destroyed.
    EXPECT_EQ(ReadPaint(*pad).pad.r, before.pad.r);
}

}  // namespace
}  // namespace presetstest

namespace presetstest {
namespace {

// Whether a label's laid-out text stays inside its rect without splitting a word.
bool FitsItsRect(const ui::Text& t) {
    // Height is checked strictly, while the width allows 0.01 for rounding in the segment
    // positions.
    const scene::Vector2 box = t.Object()->Rect().Size();
    if (t.Layout().height > box.y)
        return false;
    for (const ui::TextSegment& s : t.Layout().segments)
        if (s.x < 0 || s.x + s.w > box.x + 0.01f)
            return false;
    // A split word shows as more segments than the text has words per line break.
    int words = 1;
    for (char c : t.GetText())
        words += c == ' ';
    // Spaces are segments of their own and are not counted. "Kick 4x4" has two words, so up to two
    // segments are fine; breaking "Kick" in the middle would make three.
    int segments = 0;
    for (const ui::TextSegment& s : t.Layout().segments)
        segments += s.text != " ";
    return segments <= words;
}

// Every sound pad's label is drawn at one size, the largest at which all of them fit; the
// effect pads' labels share their own size and sit centred in their pads.
TEST_F(PresetAssetTest, LabelsTakeOneSizePerKindTheLargestThatFitsEveryLabel) {
    Build({.width = 800, .height = 600});  // cells of 90 x 90
    const char* labels[] = {"Sub", "Kick 4x4", "Whistle", "Arp Bounce", "Hats Open", "Vox"};
    for (int id = 0; id < 48; ++id)
        grid->SoundPadLabels[static_cast<size_t>(id)] = labels[id % 6];
    auto authored = [](presets::PadAsset* pad, const char* text) {
        // The true argument includes inactive objects, which the effect pads need since Build
        // switches them off.
        ui::Text* t = pad->Object()->GetComponentInChildren<ui::Text>(true);
        t->SetFontSize(30);
        t->SetMinFontSize(12);
        t->SetBold(true);
        t->SetWrap(true);
        t->SetText(text);
        // In a 90 x 90 cell these offsets leave 82 x 74 for the text. The unequal 12 and 4 put the
        // label 4 units off the pad's centre vertically, so the centring check further down passes
        // only if the grid moves the effect labels.
        t->Object()->Rect().SetOffsetMin({4, 12});
        t->Object()->Rect().SetOffsetMax({-4, -4});
    };
    // The sound labels start empty because PushToPads fills them from SoundPadLabels; an effect
    // pad has no entry there, so its own Text is set as well.
    for (int id = 0; id < 48; ++id)
        authored(SoundPad(id), "");
    const char* fxLabels[] = {"DELAY 1/8", "STUTTER 1/16", "LPF", "FLANGER"};
    for (int n = 0; n < 16; ++n) {
        authored(FxPad(n), fxLabels[n % 4]);
        FxPad(n)->Text = fxLabels[n % 4];
    }
    grid->PushToPads();

    // "Whistle", 7 bold code points in 82 units: 82 / (0.55 x 7) = 21.3.
    EXPECT_FLOAT_EQ(grid->SoundLabelSize(), 21);
    // "STUTTER" and "FLANGER" limit the effect pads the same way.
    EXPECT_FLOAT_EQ(grid->FxLabelSize(), 21);
    struct Kind {
        const char* name;
        std::vector<presets::PadAsset*> pads;
        float size;
    };
    // A vector of SoundPadAsset pointers does not convert to a vector of PadAsset pointers, so the
    // elements are copied one by one.
    std::vector<presets::PadAsset*> sound(soundPads.begin(), soundPads.end());
    for (const Kind& kind : {Kind{"sound", sound, grid->SoundLabelSize()},
                             Kind{"effect", fxPads, grid->FxLabelSize()}}) {
        SCOPED_TRACE(kind.name);
        // Stays true only if every label of the kind still fits one size up. One failure is enough
        // to prove the size is the largest: at 22 "Whistle" needs 0.55 x 7 x 22 = 84.7 units and
        // has 82.
        bool largerFitsAll = true;
        for (presets::PadAsset* pad : kind.pads) {
            ui::Text* t = pad->TextView.Get();
            ASSERT_NE(t, nullptr);
            EXPECT_FLOAT_EQ(t->EffectiveFontSize(), kind.size) << t->GetText();
            EXPECT_TRUE(FitsItsRect(*t)) << t->GetText();
            const float min = t->MinFontSize();
            t->SetMinFontSize(0);  // as drawn one size larger, without shrinking back
            t->SetFontSize(kind.size + 1);
            largerFitsAll = largerFitsAll && FitsItsRect(*t);
            // Size and minimum are put back, so the probe leaves the label as the grid had fitted
            // it for the checks that follow.
            t->SetFontSize(kind.size);
            t->SetMinFontSize(min);
        }
        EXPECT_FALSE(largerFitsAll) << "one size larger fits every label: not the largest";
    }
    for (presets::PadAsset* fx : fxPads) {
        const scene::Rect label = fx->TextView->Object()->Rect().CanvasRectBounds();
        const scene::Rect pad = fx->Object()->Rect().CanvasRectBounds();
        EXPECT_NEAR(label.y + label.height / 2, pad.y + pad.height / 2, 0.01f) << fx->Name();
        EXPECT_NEAR(label.x + label.width / 2, pad.x + pad.width / 2, 0.01f) << fx->Name();
    }

    // Fitting again (cells resized, or simply once more) starts from the authored size.
    grid->FitLabels();
    EXPECT_FLOAT_EQ(grid->SoundLabelSize(), 21);
}

}  // namespace
}  // namespace presetstest
