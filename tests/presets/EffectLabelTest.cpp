// Effect pad labels of the shipped kits, laid out in the app's own fonts inside the pads
// as the launchpad places them: every effect name fits its pad at one size, at least the
// size claimed below, as drawn on the 1080 and the 540 wide canvas; without the condensed
// cut of the font the labels keep the layout of the plain bold face.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gfx/FontLibrary.h"
#include "gfx/OffscreenRenderer.h"
#include "gfx/SdlSession.h"
#include "presets/FxPadAsset.h"
#include "presets/PresetAsset.h"
#include "presets/RegisterComponents.h"
#include "scene/Prefab.h"
#include "scene/SceneLoader.h"
#include "scene/SceneManager.h"
#include "scene/SceneObject.h"
#include "ui/RegisterComponents.h"
#include "ui/Text.h"
#include "ui/TextMeasurer.h"

namespace presetstest {
namespace {

namespace fs = std::filesystem;

// The size every effect label reaches on the reference canvas (1080 wide; drawn at half of
// it 540 wide). The plain bold face reaches 18: "TREMOLO" is its widest word.
constexpr float kClaimedFxLabelSize = 20;
constexpr float kPlainBoldFxLabelSize = 18;

fs::path PresetsDir() {
    return fs::path(LOOPGRID_BINARY_DIR) / "content" / "presets";
}

std::vector<fs::path> ShippedGrids() {
    std::vector<fs::path> grids;
    if (fs::is_directory(PresetsDir()))
        for (const auto& entry : fs::directory_iterator(PresetsDir()))
            if (fs::exists(entry.path() / "grid.json"))
                grids.push_back(entry.path() / "grid.json");
    return grids;
}

// Finds the launchpad's pad holder ("Launchpad/PadsPanel") in the main scene file and gives
// `holder` its rect.
bool PlaceLikeTheLaunchpad(scene::SceneObject& holder) {
    std::ifstream in(fs::path(LOOPGRID_SOURCE_DIR) / "data" / "scenes" / "MainScene.json");
    const nlohmann::json scene = nlohmann::json::parse(in, nullptr, false);
    if (!scene.is_object())
        return false;
    for (const nlohmann::json& screen : scene.value("children", nlohmann::json::array())) {
        if (screen.value("name", "") != "Launchpad")
            continue;
        for (const nlohmann::json& child : screen.value("children", nlohmann::json::array())) {
            if (child.value("name", "") != "PadsPanel")
                continue;
            const nlohmann::json& r = child.at("rect");
            auto v = [&](const char* key) {
                return scene::Vector2{r.at(key)[0].get<float>(), r.at(key)[1].get<float>()};
            };
            holder.Rect().SetAnchors(v("anchorMin"), v("anchorMax"));
            holder.Rect().pivot = v("pivot");
            holder.Rect().SetOffsetMin(v("offsetMin"));
            holder.Rect().SetOffsetMax(v("offsetMax"));
            return true;
        }
    }
    return false;
}

class EffectLabelTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        if (ShippedGrids().empty())
            GTEST_SKIP() << "no built content in " << PresetsDir();
        scene::SceneManager::Instance().ResetForTests();
        ui::RegisterComponents();
        presets::RegisterComponents();
        session = std::make_unique<gfx::SdlSession>(true);
    }
    void TearDown() override {
        ui::TextMeasurer::SetCurrent(nullptr);
        scene::SceneManager::Instance().ResetForTests();
        renderer.reset();
        session.reset();
    }

    // Lays text out in the fonts of a canvas of this width (its fonts measure at the
    // reference size, whatever the width).
    gfx::Canvas& UseCanvas(int width) {
        renderer = std::make_unique<gfx::OffscreenRenderer>(width, width * 16 / 9);
        gfx::Canvas& canvas = renderer->BeginFrame();
        measurer.SetCanvas(&canvas);
        ui::TextMeasurer::SetCurrent(nullptr);
        ui::TextMeasurer::SetCurrent(&measurer);
        return canvas;
    }

    // The kit's grid, instantiated where the launchpad puts it and laid out.
    presets::PresetAsset* LoadGrid(const fs::path& file) {
        auto* screen = scene::SceneObject::Create("Launchpad");
        screen->Rect().Stretch();
        auto* holder = scene::SceneObject::Create("PadsPanel", screen);
        EXPECT_TRUE(PlaceLikeTheLaunchpad(*holder)) << "no Launchpad/PadsPanel in MainScene.json";
        scene::SceneObject* root =
            scene::SceneLoader::Instantiate(*scene::Prefab::FromFile(file), holder);
        scene::SceneManager::Instance().UpdateAll();
        auto* grid = root->GetComponent<presets::PresetAsset>();
        if (grid)
            grid->FitLabels();
        return grid;
    }

    static std::vector<ui::Text*> FxLabels(presets::PresetAsset& grid) {
        std::vector<ui::Text*> labels;
        for (presets::PadAsset* pad : grid.PadAssets())
            if (dynamic_cast<presets::FxPadAsset*>(pad) && pad->TextView)
                labels.push_back(pad->TextView.Get());
        return labels;
    }

    std::unique_ptr<gfx::SdlSession> session;
    std::unique_ptr<gfx::OffscreenRenderer> renderer;
    ui::CanvasTextMeasurer measurer;
};

// Whether the label, drawn as the renderer draws it at `scale` pixels per reference unit,
// stays inside its box (which stays inside its pad): each line measured at the pixel size
// it is drawn at, the lines' height, no word split.
::testing::AssertionResult DrawnInside(const ui::Text& label, gfx::Canvas& canvas, float scale) {
    const scene::Rect box = label.Object()->Rect().CanvasRectBounds();
    const scene::Rect pad = label.Object()->Parent()->Rect().CanvasRectBounds();
    if (box.x < pad.x || box.x + box.width > pad.x + pad.width || box.y < pad.y ||
        box.y + box.height > pad.y + pad.height)
        return ::testing::AssertionFailure() << "its box leaves the pad";
    const ui::TextLayoutResult& layout = label.Layout();
    const float px = label.EffectiveFontSize() * scale;
    const gfx::FontFace face(label.Bold(), label.Condensed());
    std::vector<std::string> lines(static_cast<size_t>(layout.lineCount));
    for (const ui::TextSegment& s : layout.segments)
        lines[static_cast<size_t>(s.line)] += s.text;
    // Wrapping splits a word wider than the box (the pieces can join the next word).
    const std::string& text = label.GetText();
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find(' ', start), text.size());
        const std::string word = text.substr(start, end - start);
        if (canvas.MeasureText(word, px, face).w > box.width * scale)
            return ::testing::AssertionFailure() << "\"" << word << "\" is split";
        start = end + 1;
    }
    for (const std::string& line : lines) {
        const float w = canvas.MeasureText(line, px, face).w;
        if (w > box.width * scale)
            return ::testing::AssertionFailure() << "\"" << line << "\" is " << w << " px wide at "
                                                 << px << " px, the box " << box.width * scale;
    }
    const float h = static_cast<float>(lines.size()) * canvas.MeasureText("Ag", px, face).h;
    if (h > box.height * scale)
        return ::testing::AssertionFailure()
               << lines.size() << " lines are " << h << " px high, the box " << box.height * scale;
    return ::testing::AssertionSuccess();
}

TEST_P(EffectLabelTest, EveryEffectNameFitsItsPadAtOneSizeAtLeastTheClaimedOne) {
    const int width = GetParam();
    const float scale = static_cast<float>(width) / scene::RectTransform::kCanvasWidth;
    gfx::Canvas& canvas = UseCanvas(width);
    ASSERT_TRUE(gfx::FontLibrary::Instance().HasCondensed())
        << "install fonts-dejavu-extra (scripts/setup-deps)";
    for (const fs::path& file : ShippedGrids()) {
        SCOPED_TRACE(file.string());
        presets::PresetAsset* grid = LoadGrid(file);
        ASSERT_NE(grid, nullptr);
        const std::vector<ui::Text*> labels = FxLabels(*grid);
        ASSERT_EQ(labels.size(), 16u);
        EXPECT_GE(grid->FxLabelSize(), kClaimedFxLabelSize);
        std::cout << file.parent_path().filename().string() << ": effect labels at "
                  << grid->FxLabelSize() << " (drawn at " << grid->FxLabelSize() * scale
                  << " px)\n";
        bool largerFitsAll = true;
        for (ui::Text* label : labels) {
            SCOPED_TRACE(label->GetText());
            EXPECT_TRUE(label->Condensed());
            EXPECT_FLOAT_EQ(label->EffectiveFontSize(), grid->FxLabelSize());
            EXPECT_TRUE(DrawnInside(*label, canvas, scale));
            // One size larger (not allowed to shrink back) must not fit every name, or the
            // size is not the largest the pads allow.
            const float min = label->MinFontSize();
            label->SetMinFontSize(0);
            label->SetFontSize(grid->FxLabelSize() + 1);
            largerFitsAll = largerFitsAll && DrawnInside(*label, canvas, 1.0f);
            label->SetFontSize(grid->FxLabelSize());
            label->SetMinFontSize(min);
        }
        EXPECT_FALSE(largerFitsAll) << "one size larger fits every effect name";
    }
}

INSTANTIATE_TEST_SUITE_P(CanvasWidths, EffectLabelTest, ::testing::Values(1080, 540),
                         [](const auto& info) { return std::to_string(info.param) + "wide"; });

// Without the condensed cut installed, the condensed labels lay out exactly as the plain
// bold labels did before it was used.
TEST_F(EffectLabelTest, WithoutTheCondensedFaceTheLabelsKeepThePlainLayout) {
    struct Restore {
        std::string family = gfx::FontLibrary::Instance().CondensedFamily();
        ~Restore() { gfx::FontLibrary::Instance().SetCondensedFamily(family); }
    } restore;
    gfx::FontLibrary::Instance().SetCondensedFamily("LoopGrid No Such Family");
    UseCanvas(1080);
    presets::PresetAsset* grid = LoadGrid(ShippedGrids().front());
    ASSERT_NE(grid, nullptr);
    const std::vector<ui::Text*> labels = FxLabels(*grid);
    ASSERT_FALSE(labels.empty());
    const float fallbackSize = grid->FxLabelSize();
    std::vector<ui::TextLayoutResult> fallback;
    for (ui::Text* label : labels) {
        EXPECT_TRUE(label->Condensed());
        fallback.push_back(label->Layout());
        label->SetCondensed(false);
    }
    grid->FitLabels();
    EXPECT_FLOAT_EQ(fallbackSize, grid->FxLabelSize());
    EXPECT_FLOAT_EQ(fallbackSize, kPlainBoldFxLabelSize);
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]->GetText());
        const ui::TextLayoutResult& plain = labels[i]->Layout();
        ASSERT_EQ(plain.segments.size(), fallback[i].segments.size());
        EXPECT_EQ(plain.lineCount, fallback[i].lineCount);
        for (size_t s = 0; s < plain.segments.size(); ++s) {
            EXPECT_EQ(plain.segments[s].text, fallback[i].segments[s].text);
            EXPECT_FLOAT_EQ(plain.segments[s].x, fallback[i].segments[s].x);
            EXPECT_FLOAT_EQ(plain.segments[s].y, fallback[i].segments[s].y);
            EXPECT_FLOAT_EQ(plain.segments[s].w, fallback[i].segments[s].w);
        }
    }
}

}  // namespace
}  // namespace presetstest
