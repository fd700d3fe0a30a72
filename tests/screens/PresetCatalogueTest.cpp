// The preset catalogue in the real main scene: one cell per preset plus an inert filler
// for an odd count, covers loaded one after another before the grid shows anything, a
// cover that fails, cells recycled while scrolling, the screen event and choosing a preset
// through the loading scene.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ScreensFixture.h"
#include "content/Addressables.h"
#include "content/Sha256.h"
#include "core/Async.h"
#include "core/Log.h"
#include "framework/ToolBox.h"
#include "gfx/Image.h"
#include "scene/SceneManager.h"
#include "screens/LaunchpadController.h"
#include "screens/MainSceneController.h"
#include "screens/PresetListController.h"
#include "screens/PresetListCovers.h"
#include "screens/PresetListGridAdapter.h"
#include "services/AnalyticsEvents.h"
#include "services/AnalyticsPlatform.h"
#include "services/SecondaryAnalyticsBackend.h"
#include "settings/CommonTools.h"
#include "settings/GlobalSettings.h"
#include "settings/Intent.h"
#include "ui/Button.h"
#include "ui/EventSystem.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

namespace screenstest {
namespace {

namespace fs = std::filesystem;
using screens::MyGridItemViewsHolder;
using screens::PresetListGridAdapter;

// Every analytics event the app reports, in order.
class EventLog : public services::SecondaryAnalyticsBackend {
  public:
    struct Event {
        std::string name;
        services::AnalyticsParameters parameters;
    };
    void ReportEvent(const std::string& name,
                     const services::AnalyticsParameters& parameters) override {
        events.push_back({name, parameters});
    }
    void Flush() override {}
    int Count(const std::string& name) const {
        int n = 0;
        for (const Event& e : events)
            n += e.name == name;
        return n;
    }
    std::vector<Event> events;
};

// Preset i is "p<i>" with a one-colour cover whose red channel tells i.
std::string Label(int i) {
    return "p" + std::to_string(i);
}
uint8_t CoverRed(int i) {
    return static_cast<uint8_t>(40 + 7 * i);
}

class PresetCatalogueTest : public ScreensFixture {
  protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        _events = std::make_shared<EventLog>();
        services::AnalyticsPlatform::SetBackends(nullptr, _events, nullptr);
    }
    void TearDown() override {
        services::AnalyticsPlatform::SetBackends(nullptr, nullptr, nullptr);
        ScreensFixture::TearDown();
    }

    // Preset i with two samples (enough for its label to load) and, unless told
    // otherwise, its cover.
    void AddPreset(int i, bool withCover = true) {
        AddLocalPreset(Label(i), "Kit " + std::to_string(i), 100 + i, StandardGrid(), 2);
        if (withCover)
            AddCover(Label(i), CoverPng(i));
    }
    std::vector<uint8_t> CoverPng(int i) {
        std::vector<uint8_t> rgba;
        for (int p = 0; p < 8 * 8; ++p)
            rgba.insert(rgba.end(), {CoverRed(i), 90, 160, 255});
        fs::path file = _content / "scratch.png";
        gfx::Image::FromRgba(8, 8, std::move(rgba))->SavePng(file.string());
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // An image asset "<label>/cover" holding these bytes.
    void AddCover(const std::string& label, const std::vector<uint8_t>& bytes) {
        const std::string location = "presets/" + label + "/cover.png";
        fs::create_directories((_content / location).parent_path());
        std::ofstream(_content / location, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        _assets.push_back({{"key", label + "/cover"},
                           {"kind", "image"},
                           {"labels", nlohmann::json::array()},
                           {"location", location},
                           {"size", bytes.size()},
                           {"sha256", content::Sha256::Hex(bytes.data(), bytes.size())}});
    }
    // Publishes the content with the app's image decoder.
    void PublishContent() {
        Publish(Label(0));
        content::Addressables::Default().SetImageDecoder<gfx::Image>(
            [](const uint8_t* data, size_t size) { return gfx::Image::FromBytes(data, size); });
    }

    // A fresh main scene playing preset `label`.
    void OpenMainScene(const std::string& label) {
        settings::CommonTools::SetIntent(label);
        scene::SceneManager::Instance().OpenScene("MainScene");
        Frame();
    }
    void ShowCatalogue() {
        screens::MainSceneController::Instance()->ShowScreen<screens::PresetListController>();
    }
    // Shows the catalogue and waits until its grid has been filled.
    PresetListGridAdapter& ShowFilledCatalogue() {
        ShowCatalogue();
        PresetListGridAdapter* grid = Grid();
        EXPECT_NE(grid, nullptr);
        EXPECT_TRUE(FramesUntil([&] { return !grid->Data().empty(); }))
            << "the grid was never filled";
        return *grid;
    }
    PresetListGridAdapter* Grid() {
        return Get<PresetListGridAdapter>("MainScene/PresetList/Grid");
    }
    std::string ActiveScene() { return scene::SceneManager::Instance().ActiveScene().Name(); }

    // The preset whose cover the cell shows (-1: none).
    static int ShownCover(const MyGridItemViewsHolder& cell) {
        const auto& sprite = cell.backgroundImage->Sprite();
        if (!sprite)
            return -1;
        return (sprite->Pixels()[0] - 40) / 7;
    }
    // A tap at the middle of the cell's cover, through the pointer routing.
    static void Tap(const MyGridItemViewsHolder& cell) {
        scene::Rect r = cell.backgroundImage->Object()->Rect().CanvasRectBounds();
        scene::Vector2 centre{r.x + r.width / 2, r.y + r.height / 2};
        ui::EventSystem::Instance().PointerDown(0, centre);
        ui::EventSystem::Instance().PointerUp(0, centre);
    }
    // The label of the preset the registered Intent carries ("" without one).
    static std::string IntentLabel() {
        if (!framework::ToolBox::Contains(typeid(settings::Intent)))
            return "";
        auto intent = framework::ToolBox::Get<settings::Intent>();
        return intent->GetExtraAs<settings::PresetMetaPtr>(settings::Intent::EXTRA_META)->Label;
    }
    // The labels of the preset choices reported, in order.
    std::vector<std::string> Selections() const {
        std::vector<std::string> out;
        for (const EventLog::Event& e : _events->events)
            if (e.name == services::AnalyticsEvents::PRESET_MANAGER_SELECT_PRESET_BTN_PRESSED)
                out.push_back(e.parameters.at(0).first + "=" + e.parameters.at(0).second);
        return out;
    }

    std::shared_ptr<EventLog> _events;
};

TEST_F(PresetCatalogueTest, CellsComeInPairsAndTheFillerIsInert) {
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(std::to_string(n) + " presets");
        AddPreset(n - 1);
        PublishContent();
        OpenMainScene(Label(0));
        PresetListGridAdapter& grid = ShowFilledCatalogue();
        const int cells = n + n % 2;
        ASSERT_EQ(static_cast<int>(grid.Data().size()), cells);
        ASSERT_EQ(grid.Grid()->ItemCount(), cells);
        for (int i = 0; i < n; ++i) {
            const screens::MyGridItemModel& model = grid.Data()[i];
            ASSERT_NE(model.presetMeta, nullptr);
            EXPECT_EQ(model.presetMeta->Label, Label(i));
            MyGridItemViewsHolder* cell = grid.CellFor(i);
            ASSERT_NE(cell, nullptr) << "cell " << i << " is not on screen";
            EXPECT_EQ(ShownCover(*cell), i);
            EXPECT_TRUE(cell->backgroundImage->IsActiveAndEnabled());
            EXPECT_TRUE(cell->button->IsActiveAndEnabled() && cell->button->Interactable());
            EXPECT_EQ(cell->nameText->GetText(), "") << "a cover shows its own name";
        }
        if (n % 2 == 0)
            continue;
        // The filler: no preset, nothing drawn, and a tap on it chooses nothing.
        EXPECT_EQ(grid.Data()[n].presetMeta, nullptr);
        EXPECT_EQ(grid.Data()[n].sprite, nullptr);
        MyGridItemViewsHolder* filler = grid.CellFor(n);
        ASSERT_NE(filler, nullptr);
        EXPECT_FALSE(filler->backgroundImage->Enabled());
        EXPECT_FALSE(filler->button->Enabled() && filler->button->Interactable());
        EXPECT_EQ(filler->button->onClick.Count(), 0u);
        Tap(*filler);
        Frames(3);
        EXPECT_TRUE(Selections().empty());
        EXPECT_EQ(IntentLabel(), Label(0));
        EXPECT_EQ(ActiveScene(), "MainScene");
    }
}

TEST_F(PresetCatalogueTest, TheGridStaysEmptyUntilEveryCoverHasLoaded) {
    constexpr int n = 4;
    for (int i = 0; i < n; ++i)
        AddPreset(i);
    PublishContent();
    OpenMainScene(Label(0));
    ShowCatalogue();
    PresetListGridAdapter* grid = Grid();
    ASSERT_NE(grid, nullptr);
    bool sawSomeCoversWithAnEmptyGrid = false;
    ASSERT_TRUE(FramesUntil([&] {
        if (grid->Grid()->ItemCount() > 0)
            return true;
        EXPECT_TRUE(grid->Data().empty());
        EXPECT_TRUE(grid->Grid()->VisibleRows().empty());
        const size_t loaded = screens::PresetListCovers::Count();
        sawSomeCoversWithAnEmptyGrid |= loaded > 0 && loaded < n;
        return false;
    }));
    EXPECT_TRUE(sawSomeCoversWithAnEmptyGrid)
        << "the grid showed cells before the last cover had loaded";
    // Then every cell at once.
    EXPECT_EQ(screens::PresetListCovers::Count(), static_cast<size_t>(n));
    EXPECT_EQ(grid->Data().size(), static_cast<size_t>(n));
    EXPECT_EQ(grid->Grid()->VisibleRows().size(), static_cast<size_t>(n));

    // The covers stay loaded: a later main scene fills its grid in the frame it starts.
    OpenMainScene(Label(0));
    ShowCatalogue();
    Frame();
    ASSERT_NE(Grid(), grid) << "the main scene was not rebuilt";
    EXPECT_EQ(Grid()->Data().size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        MyGridItemViewsHolder* cell = Grid()->CellFor(i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(ShownCover(*cell), i);
    }
}

TEST_F(PresetCatalogueTest, ARecycledCellChoosesThePresetItShows) {
    constexpr int n = 29;  // with the filler at the very end
    for (int i = 0; i < n; ++i)
        AddPreset(i);
    PublishContent();
    OpenMainScene(Label(0));
    PresetListGridAdapter& grid = ShowFilledCatalogue();
    ui::ScrollView& scroll = *grid.Grid();
    ASSERT_GT(scroll.MaxScroll(), 0) << "thirty cells fit without scrolling";
    const scene::Rect view = grid.Object()->Rect().CanvasRectBounds();

    // A finger drags the grid by `dy` (up: towards the end), starting on a cover.
    auto drag = [&](float dy) {
        scene::Vector2 at{view.x + view.width / 4, view.y + view.height / 2};
        ui::EventSystem::Instance().PointerDown(0, at);
        for (int step = 0; step < 40; ++step) {
            at.y += dy / 40;
            ui::EventSystem::Instance().PointerMove(0, at);
            Frame();
        }
        ui::EventSystem::Instance().PointerUp(0, at);
        ASSERT_TRUE(FramesUntil([&] { return scroll.Velocity() == 0; }, 600));
    };
    // Every cell on screen shows its own item and a tap chooses only that item; returns
    // a cell fully on screen that belongs to `earlier` (a row that showed something else).
    auto checkVisibleCells = [&](const std::set<scene::SceneObject*>& earlier) {
        const MyGridItemViewsHolder* recycled = nullptr;
        for (auto& [index, row] : scroll.VisibleRows()) {
            SCOPED_TRACE("item " + std::to_string(index));
            MyGridItemViewsHolder* cell = grid.CellFor(index);
            if (!cell) {
                ADD_FAILURE() << "no views for a visible row";
                continue;
            }
            EXPECT_EQ(cell->ItemIndex(), index);
            if (index == n) {
                EXPECT_FALSE(cell->backgroundImage->Enabled()) << "the filler shows something";
                continue;
            }
            EXPECT_EQ(ShownCover(*cell), index);
            EXPECT_TRUE(cell->backgroundImage->IsActiveAndEnabled());
            EXPECT_TRUE(cell->button->IsActiveAndEnabled());
            EXPECT_EQ(cell->button->onClick.Count(), 1u) << "old tap listeners were kept";
            scene::Rect r = row->Rect().CanvasRectBounds();
            if (earlier.count(row) && r.y >= view.y && r.y + r.height <= view.y + view.height)
                recycled = cell;
        }
        return recycled;
    };
    auto rows = [&] {
        std::set<scene::SceneObject*> out;
        for (auto& [index, row] : scroll.VisibleRows())
            out.insert(row);
        return out;
    };

    // The rows first bound to the first items.
    const std::set<scene::SceneObject*> atTop = rows();
    drag(scroll.MaxScroll() + 400);
    EXPECT_EQ(scroll.ScrollPosition(), scroll.MaxScroll());
    EXPECT_TRUE(Selections().empty()) << "the drag chose a preset";
    EXPECT_LT(scroll.CreatedRowCount(), n) << "the grid is not virtualised";
    EXPECT_NE(checkVisibleCells(atTop), nullptr) << "no recycled cell on screen";

    // Back at the top, the rows that showed the end (the filler among them) show the
    // first presets again.
    const std::set<scene::SceneObject*> atEnd = rows();
    drag(-(scroll.MaxScroll() + 400));
    EXPECT_EQ(scroll.ScrollPosition(), 0);
    EXPECT_NE(checkVisibleCells(atEnd), nullptr) << "no recycled cell on screen";

    // At the end once more, a tap on a cell first bound to one of the first items chooses
    // the preset it shows now.
    drag(scroll.MaxScroll() + 400);
    const MyGridItemViewsHolder* recycled = checkVisibleCells(atTop);
    ASSERT_NE(recycled, nullptr) << "no recycled cell on screen";
    const int chosen = recycled->ItemIndex();
    ASSERT_GE(chosen, 8);
    Tap(*recycled);
    EXPECT_EQ(Selections(), std::vector<std::string>{"preset=" + Label(chosen)});
    EXPECT_EQ(IntentLabel(), Label(chosen));
}

TEST_F(PresetCatalogueTest, ACoverThatFailsGivesAnEmptyCoverThatStillChooses) {
    AddPreset(0);
    AddPreset(1, false);  // no cover asset at all
    AddPreset(2, false);
    const std::string notAnImage = "this is not a picture";
    AddCover(Label(2), std::vector<uint8_t>(notAnImage.begin(), notAnImage.end()));
    PublishContent();
    OpenMainScene(Label(0));
    core::LogCapture log;
    const int errorsBefore = core::UnhandledErrors::ReportedCount();
    PresetListGridAdapter& grid = ShowFilledCatalogue();
    ASSERT_EQ(grid.Data().size(), 4u);
    EXPECT_EQ(core::UnhandledErrors::ReportedCount(), errorsBefore);
    EXPECT_EQ(ShownCover(*grid.CellFor(0)), 0);
    for (int i : {1, 2}) {
        SCOPED_TRACE(Label(i));
        EXPECT_TRUE(log.ContainsSubstring("cover of preset \"" + Label(i) + "\" not loaded"));
        MyGridItemViewsHolder* cell = grid.CellFor(i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(grid.Data()[i].sprite, nullptr);
        EXPECT_EQ(cell->backgroundImage->Sprite(), nullptr);
        EXPECT_TRUE(cell->backgroundImage->IsActiveAndEnabled());
        EXPECT_EQ(cell->backgroundImage->GetColor(), cell->emptyCoverColor);
        EXPECT_EQ(cell->nameText->GetText(), "Kit " + std::to_string(i));
        Tap(*cell);
        EXPECT_EQ(IntentLabel(), Label(i));
    }
    EXPECT_EQ(Selections(), (std::vector<std::string>{"preset=p1", "preset=p2"}));
}

TEST_F(PresetCatalogueTest, EachOpeningLogsTheScreenEventOnceAndKeepsTheGrid) {
    AddPreset(0);
    AddPreset(1);
    PublishContent();
    OpenMainScene(Label(0));
    const std::string screenEvent = services::AnalyticsEvents::SCREEN_PRESET_MANAGER;
    EXPECT_EQ(_events->Count(screenEvent), 0) << "logged before the catalogue was shown";
    PresetListGridAdapter& grid = ShowFilledCatalogue();
    EXPECT_EQ(_events->Count(screenEvent), 1);

    struct Step {
        const char* what;
        bool show;  // show the catalogue, else its X button
        int events;
    };
    const Step steps[] = {{"X button", false, 1},
                          {"shown again", true, 2},
                          {"asked for while shown", true, 3},
                          {"X button again", false, 3}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.show)
            ShowCatalogue();
        else
            Get<ui::Button>("MainScene/PresetList/TopBar/Close")->Click();
        Frames(2);
        EXPECT_EQ(Find("MainScene/PresetList")->ActiveInHierarchy(), s.show);
        EXPECT_EQ(_events->Count(screenEvent), s.events);
        // Filled once per main scene: hiding and showing keeps the grid as it is.
        EXPECT_EQ(grid.Data().size(), 2u);
    }
}

TEST_F(PresetCatalogueTest, ChoosingAPresetGoesThroughTheLoadingScene) {
    AddPreset(0);
    AddPreset(1);
    PublishContent();
    // Another preset, and the one that is playing: both are loaded again from scratch.
    for (int chosen : {1, 0, 0}) {
        SCOPED_TRACE("choosing " + Label(chosen));
        if (ActiveScene() != "MainScene")
            OpenMainScene(Label(0));
        // A new main scene is a new opening of it (the allocator may well put the new
        // controller at the old one's address, so pointers cannot tell).
        auto opened = std::make_shared<std::vector<std::string>>();
        auto& scenes = scene::SceneManager::Instance();
        const auto token = scenes.SceneOpened().Subscribe(
            [opened](const std::string& name) { opened->push_back(name); });
        PresetListGridAdapter& grid = ShowFilledCatalogue();
        _events->events.clear();
        Tap(*grid.CellFor(chosen));
        EXPECT_EQ(Selections(), std::vector<std::string>{"preset=" + Label(chosen)});
        // The Intent carries the catalogue's own PresetMeta.
        auto intent = framework::ToolBox::Get<settings::Intent>();
        ASSERT_NE(intent, nullptr);
        EXPECT_EQ(intent->GetExtraAs<settings::PresetMetaPtr>(settings::Intent::EXTRA_META),
                  grid.Data()[chosen].presetMeta);

        ASSERT_TRUE(FramesUntil([&] { return ActiveScene() == "PresetLoadingScene"; }, 3));
        ASSERT_TRUE(FramesUntil([&] { return ActiveScene() == "MainScene"; }));
        scenes.SceneOpened().Unsubscribe(token);
        EXPECT_EQ(*opened, (std::vector<std::string>{"PresetLoadingScene", "MainScene"}));
        EXPECT_NE(screens::MainSceneController::Instance(), nullptr);
        ASSERT_TRUE(FramesUntil([&] {
            ui::Text* bpm = Get<ui::Text>("MainScene/Launchpad/TopBar/Tempo/Bpm");
            return bpm && bpm->GetText() == "bpm " + std::to_string(100 + chosen);
        })) << "the new launchpad does not play the chosen preset";
        EXPECT_EQ(_events->Count(services::AnalyticsEvents::SCREEN_LOADING), 1);
    }
}

}  // namespace
}  // namespace screenstest
