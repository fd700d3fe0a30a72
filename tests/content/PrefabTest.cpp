/*
 * Loads prefabs through the content loader and checks the scene objects that result: where they
 * are attached, who counts them and when they disappear. The loader reads the prefab by key, a
 * resolver supplies prefabs nested in it, and the finished tree goes under the given parent.
 * Destruction takes effect when the scene manager processes its queue, so the tests end a frame
 * before they look for the result. The scene manager and the resolver are shared by the whole
 * process and have to be reset around each test.
 */
#include <gtest/gtest.h>

#include "content/Addressables.h"
#include "content/ContentFixture.h"
#include "core/Log.h"
#include "scene/Prefab.h"
#include "scene/SceneLoader.h"
#include "scene/SceneManager.h"
#include "scene/SceneObject.h"
#include "support/TempDir.h"

namespace {

using content::AssetKind;
using contenttest::ContentFixture;
using contenttest::PumpUntilDone;

// Offers a good prefab that nests another one by key, a prefab that cannot be built, and a raw
// asset of the wrong kind.
class PrefabLoad : public ::testing::Test {
  protected:
    PrefabLoad() : fixture(dir.Path()) {
        // The manager is a singleton, so objects from an earlier test would otherwise still be
        // there.
        scene::SceneManager::Instance().ResetForTests();
        fixture.AddLocal("house/grid", AssetKind::Prefab, {"house"}, "presets/house/grid.json",
                         ContentFixture::Text(R"({"name": "Grid",
              "rect": {"anchorMin": [0,0], "anchorMax": [1,1], "sizeDelta": [0,0]},
              "children": [{"name": "Pads", "children": [{"name": "Pad 0"}]},
                           {"prefab": "ui/badge", "name": "Badge"}]})"));
        fixture.AddLocal(
            "ui/badge", AssetKind::Prefab, {}, "ui/badge.json",
            ContentFixture::Text(R"({"name": "Badge", "children": [{"name": "Dot"}]})"));
        // Valid JSON whose child names an unknown component type, so it fails while being built,
        // not while being read.
        fixture.AddLocal("bad/grid", AssetKind::Prefab, {}, "presets/bad/grid.json",
                         ContentFixture::Text(R"({"name": "Grid", "children": [
              {"name": "Pads", "components": [{"type": "NoSuchComponent"}]}]})"));
        fixture.AddLocal("house/sample/00", AssetKind::Bytes, {"house"}, "s.ogg",
                         ContentFixture::MakeBytes(10, 1));
        fixture.WriteCatalog();
    }
    ~PrefabLoad() override {
        // The resolver is static and stays set when a test's loader is gone, so it is cleared
        // before the next test.
        scene::Prefab::SetResolver(nullptr);
        scene::SceneManager::Instance().ResetForTests();
    }

    // Carries out the destructions that Destroy() and ReleaseInstance() have only queued.
    void EndFrame() { scene::SceneManager::Instance().ProcessDestroyQueue(); }

    testsupport::TempDir dir;
    ContentFixture fixture;
};

TEST_F(PrefabLoad, InstantiatesUnderTheParentAndTracksTheInstance) {
    content::Addressables loader(fixture.Config());
    loader.InstallPrefabResolver();  // the grid nests "ui/badge" by key
    scene::SceneObject* holder = scene::SceneObject::Create("PadsPanelHolder");
    auto task = loader.InstantiateAsync("house/grid", holder);
    ASSERT_TRUE(PumpUntilDone(task));
    ASSERT_TRUE(task.IsSucceeded());
    scene::SceneObject* grid = task.Result();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Parent(), holder);
    EXPECT_EQ(holder->ChildCount(), 1u);
    // Pad 0 comes from the grid's own file and Dot from the nested badge, so both finds together
    // show that the nesting was resolved.
    EXPECT_NE(grid->Find("Pads/Pad 0"), nullptr);
    EXPECT_NE(grid->Find("Badge/Dot"), nullptr);
    EXPECT_TRUE(grid->ActiveInHierarchy());
    EXPECT_EQ(loader.InstanceCount(), 1u);

    // The reference turns false once the object is destroyed, whereas the raw grid pointer must
    // not be used after EndFrame().
    scene::Ref<scene::SceneObject> ref(grid);
    EXPECT_TRUE(loader.ReleaseInstance(grid));
    // The second release is refused because the loader no longer tracks the instance. It comes
    // before EndFrame(), while the pointer is still valid.
    EXPECT_FALSE(loader.ReleaseInstance(grid));
    EndFrame();
    EXPECT_FALSE(ref);
    EXPECT_EQ(holder->ChildCount(), 0u);
    EXPECT_EQ(loader.InstanceCount(), 0u);
}

TEST_F(PrefabLoad, InstancesGoWithTheLoader) {
    scene::SceneObject* holder = scene::SceneObject::Create("Holder");
    scene::Ref<scene::SceneObject> ref;
    {
        // The instance is never released by hand. The loader's destructor at the end of this block
        // has to do it.
        content::Addressables loader(fixture.Config());
        loader.InstallPrefabResolver();
        auto task = loader.InstantiateAsync("house/grid", holder);
        ASSERT_TRUE(PumpUntilDone(task));
        ASSERT_TRUE(task.IsSucceeded());
        ref = scene::Ref<scene::SceneObject>(task.Result());
    }
    EndFrame();
    EXPECT_FALSE(ref);
    // Only the instance is gone; the holder belongs to the scene and can still be asked.
    EXPECT_EQ(holder->ChildCount(), 0u);
}

TEST_F(PrefabLoad, FailuresAttachNothingAndSayWhy) {
    content::Addressables loader(fixture.Config());
    scene::SceneObject* holder = scene::SceneObject::Create("Holder");
    const struct {
        const char* key;
        // The start of the logged reason. For bad/grid it goes on to the file and the object
        // inside it, Pads, where building stopped.
        const char* message;
    } cases[] = {
        {"nope", "cannot instantiate prefab \"nope\": unknown key"},
        {"house/sample/00",
         "cannot instantiate prefab \"house/sample/00\": the asset is of kind bytes"},
        {"bad/grid", "cannot instantiate prefab \"bad/grid\": presets/bad/grid.json: Pads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        core::LogCapture log;
        auto task = loader.InstantiateAsync(c.key, holder);
        ASSERT_TRUE(PumpUntilDone(task));
        EXPECT_TRUE(task.IsFailed());
        EXPECT_TRUE(log.ContainsSubstring(c.message));
        // Checked after each case, so a half-built tree left under the holder by bad/grid would
        // show.
        EXPECT_EQ(holder->ChildCount(), 0u);
    }
    EXPECT_EQ(loader.InstanceCount(), 0u);
}

TEST_F(PrefabLoad, AParentDestroyedDuringTheLoadGetsNoInstance) {
    content::Addressables loader(fixture.Config());
    loader.InstallPrefabResolver();
    scene::SceneObject* holder = scene::SceneObject::Create("Holder");
    auto task = loader.InstantiateAsync("house/grid", holder);
    // The test needs the load to be still pending here; if it were done, the parent would be
    // destroyed too late to matter.
    ASSERT_FALSE(task.IsDone());
    holder->Destroy();
    // After this the holder is really gone, and the loader must notice that before it attaches
    // anything.
    EndFrame();
    core::LogCapture log;
    ASSERT_TRUE(PumpUntilDone(task));
    EXPECT_TRUE(task.IsFailed());
    EXPECT_TRUE(log.ContainsSubstring("the parent was destroyed"));
    EXPECT_EQ(loader.InstanceCount(), 0u);
}

}  // namespace
