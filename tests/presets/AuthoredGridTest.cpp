// The preset grids that the content builder writes load with these component types and
// come out playable: 48 labelled sound pads, 16 effect pads in their cells, every pad with
// its four parts, sensible effect times.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PadGridFixture.h"
#include "core/Log.h"
#include "presets/FxPadAsset.h"
#include "presets/SliderWithRefs.h"
#include "presets/TimedFxPadAsset.h"
#include "scene/AssetRef.h"
#include "scene/Prefab.h"
#include "scene/SceneLoader.h"
#include "scene/SceneManager.h"
#include "ui/GridLayout.h"
#include "ui/Text.h"

namespace presetstest {
namespace {

namespace fs = std::filesystem;

// Loads each built grid.json through the real scene loader and inspects the live components, where
// the padkit tests look only at the JSON. The fixture adds nothing to PadGridTest but a name. For
// each grid the test resets the scene, installs a resolver for the preset metadata, instantiates
// the prefab under a stretched screen object, and then checks the pads, the sorting and the cell
// size in that order.
class AuthoredGridTest : public PadGridTest {};

TEST_F(AuthoredGridTest, EveryBuiltPresetGridIsPlayable) {
    const fs::path presetsDir = fs::path(LOOPGRID_BINARY_DIR) / "content" / "presets";
    // Without built content the test is skipped, but a presets directory that holds no grid fails
    // at the final count.
    if (!fs::is_directory(presetsDir))
        GTEST_SKIP() << "no built content in " << presetsDir;
    // Answers only keys of the form "house/meta", which it reads from house/meta.json; any other
    // key yields null. The directory is captured by value, so the resolver does not depend on the
    // local variable. The requested type is ignored and the result is type-erased, so such a key
    // must be asked for as PresetMeta.
    auto resolver = [presetsDir](const std::string& key,
                                 std::type_index) -> std::shared_ptr<const void> {
        const auto slash = key.find('/');
        if (slash == std::string::npos || key.substr(slash) != "/meta")
            return nullptr;
        std::ifstream in(presetsDir / key.substr(0, slash) / "meta.json");
        auto json = nlohmann::json::parse(in);
        return std::make_shared<settings::PresetMeta>(settings::PresetMeta::FromJson(json, key));
    };
    int grids = 0;
    for (const auto& entry : fs::directory_iterator(presetsDir)) {
        const fs::path file = entry.path() / "grid.json";
        if (!fs::exists(file))
            continue;
        ++grids;
        SCOPED_TRACE(file.string());
        // Has to come before SetResolver in every round, or the new resolver would be cleared
        // along with the old ones.
        scene::SceneManager::Instance().ResetForTests();  // clears the resolvers
        scene::AssetRef::SetResolver(resolver);
        // Created before the prefab is instantiated, so that errors logged during loading are
        // caught.
        core::LogCapture log;
        auto* screenObject = scene::SceneObject::Create("Screen");
        screenObject->Rect().Stretch();
        scene::SceneObject* root =
            scene::SceneLoader::Instantiate(*scene::Prefab::FromFile(file), screenObject);
        auto* g = root->GetComponent<presets::PresetAsset>();
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(log.Texts(core::LogLevel::Error).empty());
        // On failure the last captured log line is printed as a hint to the cause.
        ASSERT_NE(g->GetPresetMeta(), nullptr)
            << (log.Lines().empty() ? "" : log.Lines().back().text);
        EXPECT_EQ(g->GetPresetMeta()->Label, entry.path().filename().string());
        EXPECT_GT(g->Bpm(), 0);
        EXPECT_EQ(g->SoundReferences.size(), 48u);

        const auto pads = g->PadAssets();
        ASSERT_EQ(pads.size(), 64u);
        int sound = 0;
        for (size_t i = 0; i < pads.size(); ++i) {
            presets::PadAsset* pad = pads[i];
            SCOPED_TRACE(pad->Name());
            // Asserted, not just expected, because the lines below dereference these pointers.
            ASSERT_TRUE(pad->colors && pad->TextView && pad->Slider && pad->PadBackgroundImage);
            EXPECT_TRUE(pad->Slider->Background() && pad->Slider->Fill());
            const bool fx = dynamic_cast<presets::FxPadAsset*>(pad) != nullptr;
            // Effects sit at positions 5 and 7 of each run of eight, as in pads 5, 7, 13 and 15.
            EXPECT_EQ(fx, i % 8 == 5 || i % 8 == 7) << i;
            if (!fx) {
                // Labels are indexed by the count of sound pads, not by the pad index: pad 14
                // shows label 11.
                EXPECT_EQ(pad->TextView->GetText(), g->SoundPadLabels[static_cast<size_t>(sound)]);
                ++sound;
            } else if (auto* timed = dynamic_cast<presets::TimedFxPadAsset*>(pad)) {
                // Both bounds are exclusive, and effects that do not derive from TimedFxPadAsset
                // are not checked for a time.
                EXPECT_GT(timed->Time(), 10.0f);
                EXPECT_LT(timed->Time(), 4000.0f);
            }
        }
        EXPECT_EQ(sound, 48);
        // The authored order already is the sorted order.
        std::vector<std::string> before;
        // Names are copied as strings before sorting, so the comparison below shows any change of
        // order between differently named children.
        for (auto* child : root->Children())
            before.push_back(child->Name());
        g->SortHierarchy();
        std::vector<std::string> after;
        for (auto* child : root->Children())
            after.push_back(child->Name());
        EXPECT_EQ(before, after);
        // The cell size is read only after this update pass, not straight after loading.
        scene::SceneManager::Instance().UpdateAll();
        auto cell = root->GetComponent<ui::GridLayout>()->cellSize;
        EXPECT_GT(cell.x, 50);
        EXPECT_GT(cell.y, 50);
    }
    EXPECT_GE(grids, 1);
}

}  // namespace
}  // namespace presetstest
