// Scenes: opening by name, replacing the active scene with the right hooks, objects that
// survive scene changes, the asynchronous open, and the search for active components.

#include <gmock/gmock.h>

#include <fstream>

#include "SceneTestSupport.h"
#include "core/Log.h"
#include "core/MainLoop.h"
#include "scene/LoadError.h"
#include "support/TempDir.h"

using scene::SceneObject;
using testing::ElementsAre;
using testing::HasSubstr;

namespace scenetest {
namespace {

class Scenes_ : public SceneTest {
  protected:
    // The base SetUp has to run as well, because it registers Probe, the type these scene files
    // name. Each file holds labelled probes, so a journal line tells which scene and object it
    // came from.
    void SetUp() override {
        SceneTest::SetUp();
        Write("First.json", R"({"name": "FirstRoot", "children": [
            {"name": "A", "components": [{"type": "Probe", "fields": {"label": "first.A"}}]},
            {"name": "B", "components": [{"type": "Probe", "fields": {"label": "first.B"}}]}]})");
        Write("Second.json", R"({"name": "SecondRoot", "components": [
            {"type": "Probe", "fields": {"label": "second"}}]})");
        // RegisterTestTypes has no type called Nope, so this file parses as JSON but cannot be
        // built into a scene.
        Write("Broken.json", R"({"name": "Broken", "components": [{"type": "Nope"}]})");
        Scenes().AddSearchPath(dir.Path());
    }
    void Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before anything opens it.
        std::ofstream(dir / name) << text;
    }
    // As a member it is destroyed after TearDown, so the folder outlasts every scene opened from
    // it.
    testsupport::TempDir dir;
};

TEST_F(Scenes_, OpenSceneReplacesTheActiveSceneWithTheHooksInOrder) {
    Scenes().OpenScene("First");
    EXPECT_EQ(Scenes().ActiveScene().Name(), "First");
    EXPECT_THAT(TakeJournal(), ElementsAre("first.A.Awake", "first.A.OnEnable", "first.B.Awake",
                                           "first.B.OnEnable"));
    // Runs one frame so that the probes of First have started before the switch, then drops those
    // Start and Update lines. The next journal holds the switch alone: both OnDisable calls, then
    // both OnDestroy calls, and only then the new scene's Awake and OnEnable. Start is left for
    // the following UpdateAll.
    Scenes().UpdateAll();
    TakeJournal();
    Scenes().OpenScene("Second");
    EXPECT_THAT(TakeJournal(),
                ElementsAre("first.A.OnDisable", "first.B.OnDisable", "first.A.OnDestroy",
                            "first.B.OnDestroy", "second.Awake", "second.OnEnable"));
    EXPECT_EQ(Scenes().FindObject("FirstRoot"), nullptr);
    ASSERT_NE(Scenes().FindObject("SecondRoot"), nullptr);
    Scenes().UpdateAll();
    EXPECT_THAT(TakeJournal(), ElementsAre("second.Start", "second.Update"));
}

TEST_F(Scenes_, UnknownAndBrokenScenesLeaveTheCurrentSceneAlone) {
    Scenes().OpenScene("First");
    TakeJournal();
    // A name that climbs out of the search folder is refused with the same exception as an unknown
    // one. A scene that is found but cannot be built gives a LoadError instead, whose text holds
    // the file, the path to the component and its type.
    EXPECT_THROW(Scenes().OpenScene("Nowhere"), std::invalid_argument);
    EXPECT_THROW(Scenes().OpenScene("../First"), std::invalid_argument);
    try {
        Scenes().OpenScene("Broken");
        FAIL() << "expected a LoadError";
    } catch (const scene::LoadError& e) {
        EXPECT_THAT(e.what(),
                    HasSubstr("Broken.json: components[0] (Nope): unknown component type"));
    }
    EXPECT_EQ(Scenes().ActiveScene().Name(), "First");
    EXPECT_NE(Scenes().FindObject("FirstRoot/A"), nullptr);
    // An empty journal shows that no hook of First ran, so a failed open must do its checks and
    // building before it disables or destroys anything.
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_TRUE(Scenes().HasScene("Second"));
    EXPECT_FALSE(Scenes().HasScene("Nowhere"));
}

TEST_F(Scenes_, ObjectsMarkedDontDestroyOnLoadSurviveSceneChanges) {
    Scenes().OpenScene("First");
    auto* keeper = SceneObject::Create("Keeper");
    auto* child = SceneObject::Create("Child", keeper);
    child->AddComponent<Probe>()->label = "keeper";
    child->DontDestroyOnLoad();  // moves the whole root
    Scenes().UpdateAll();
    TakeJournal();
    scene::Ref<SceneObject> ref(child);
    Scenes().OpenScene("Second");
    Scenes().OpenScene("First");
    // This must stop the test on failure, since the lines below use the raw pointers, which would
    // dangle if the objects had been destroyed.
    ASSERT_TRUE(ref);
    EXPECT_EQ(&*keeper->GetScene(), &Scenes().PersistentScene());
    EXPECT_EQ(Scenes().FindObject("Keeper/Child"), child);
    Scenes().UpdateAll();
    auto lines = TakeJournal();
    // No OnDisable means the probe was carried across both switches without being turned off and
    // on. Exactly one Update, from the single UpdateAll since the journal was taken, means it is
    // still visited and is not visited twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "keeper.OnDisable"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "keeper.Update"), 1);
}

TEST_F(Scenes_, ScenesBuiltInCodeAndTheOpenedEvent) {
    std::vector<std::string> opened;
    Scenes().SceneOpened().Subscribe([&](const std::string& n) { opened.push_back(n); });
    // The builder makes a detached root and hands its ownership to the scene. Hooks wait until the
    // builder has returned, so the label is already set when Awake writes its line.
    Scenes().RegisterSceneBuilder("Coded", [](scene::Scene& s) {
        auto root = SceneObject::CreateDetached("CodedRoot");
        root->AddComponent<Probe>()->label = "coded";
        s.AddRoot(std::move(root));
        EXPECT_TRUE(Journal().empty());  // nothing wakes while the scene is being built
    });
    Scenes().OpenScene("Coded");
    EXPECT_THAT(TakeJournal(), ElementsAre("coded.Awake", "coded.OnEnable"));
    Scenes().OpenScene("Second");
    EXPECT_THAT(opened, ElementsAre("Coded", "Second"));
}

TEST_F(Scenes_, OpenSceneAsyncCompletesAwakeAndActiveAndStartsOnTheNextFrame) {
    Scenes().OpenScene("First");
    Scenes().UpdateAll();
    TakeJournal();
    // The call only begins the work: First stays active until the main loop has been run. When the
    // task completes, the new probe is awake and enabled, but Start still waits for UpdateAll.
    auto task = Scenes().OpenSceneAsync("Second");
    EXPECT_FALSE(task.IsDone());
    EXPECT_EQ(Scenes().ActiveScene().Name(), "First");
    ASSERT_TRUE(core::MainLoop::RunUntilDone(task, 600));
    ASSERT_TRUE(task.IsSucceeded());
    EXPECT_EQ(Scenes().ActiveScene().Name(), "Second");
    auto* probe = Scenes().FindObject("SecondRoot")->GetComponent<Probe>();
    EXPECT_TRUE(probe->IsAwake());
    EXPECT_TRUE(probe->IsActiveAndEnabled());
    EXPECT_FALSE(probe->IsStarted());
    Scenes().UpdateAll();
    EXPECT_TRUE(probe->IsStarted());
}

TEST_F(Scenes_, OpenSceneAsyncFailsWithTheLoadError) {
    Scenes().OpenScene("First");
    auto task = Scenes().OpenSceneAsync("Broken");
    ASSERT_TRUE(core::MainLoop::RunUntilDone(task, 600));
    ASSERT_TRUE(task.IsFailed());
    // The call itself does not throw; the error is kept in the task, and Result raises it. An
    // unknown name, which makes OpenScene throw at once, also arrives here as a failed task.
    EXPECT_THROW(task.Result(), scene::LoadError);
    EXPECT_EQ(Scenes().ActiveScene().Name(), "First");
    auto unknown = Scenes().OpenSceneAsync("Nowhere");
    ASSERT_TRUE(core::MainLoop::RunUntilDone(unknown, 10));
    EXPECT_TRUE(unknown.IsFailed());
}

TEST_F(Scenes_, FindActiveComponentsSeesLiveComponentsOfLoadedScenesOnly) {
    Scenes().OpenScene("First");
    auto* persistent = SceneObject::Create("Persistent");
    persistent->AddComponent<OtherProbe>()->label = "persistent";
    persistent->DontDestroyOnLoad();
    auto* off = SceneObject::Create("Off");
    off->AddComponent<Probe>()->label = "inactive";
    off->SetActive(false);
    auto* disabled = SceneObject::Create("Disabled")->AddComponent<Probe>();
    disabled->label = "disabled";
    disabled->SetEnabled(false);
    // Collects labels in the order found, so the checks below also pin the order: the active scene
    // first, then the persistent one.
    auto labels = [&] {
        std::vector<std::string> out;
        for (auto* p : Scenes().FindActiveComponents<Probe>())
            out.push_back(p->label);
        return out;
    };
    // The OtherProbe is listed because a search for Probe includes derived types. The object
    // switched off and the component disabled are both left out, though they are in the active
    // scene.
    EXPECT_THAT(labels(), ElementsAre("first.A", "first.B", "persistent"));
    EXPECT_EQ(Scenes().FindActiveComponents<OtherProbe>().size(), 1u);
    Scenes().OpenScene("Second");
    EXPECT_THAT(labels(), ElementsAre("second", "persistent"));
    Scenes().FindObject("Persistent")->SetActive(false);
    EXPECT_THAT(labels(), ElementsAre("second"));
    EXPECT_TRUE(Scenes().FindActiveComponents<Widget>().empty());
}

TEST_F(Scenes_, ObjectsCreatedWithoutAParentJoinTheActiveScene) {
    Scenes().OpenScene("First");
    auto* o = SceneObject::Create("Loose");
    // Belonging to the active scene also decides its lifetime: the next OpenScene destroys it
    // together with the objects loaded from the file.
    EXPECT_EQ(o->GetScene(), &Scenes().ActiveScene());
    EXPECT_TRUE(o->ActiveInHierarchy());
    Scenes().OpenScene("Second");
    EXPECT_EQ(Scenes().FindObject("Loose"), nullptr);
}

TEST_F(Scenes_, OpeningASceneFromInsideAnUpdateIsSafe) {
    Scenes().OpenScene("First");
    auto* a = Scenes().FindObject("FirstRoot/A")->GetComponent<Probe>();
    // The switch happens while UpdateAll is still going through the components of First, with A's
    // Update on the call stack.
    a->onUpdate = [this](Probe&) { Scenes().OpenScene("Second"); };
    Scenes().UpdateAll();
    auto lines = TakeJournal();
    // B was collected before the switch; being destroyed, it gets no Update.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "first.B.Update"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "first.B.OnDestroy"), 1);
    EXPECT_EQ(Scenes().ActiveScene().Name(), "Second");
    // The probe of Second was not started by the UpdateAll that opened its scene; its Start and
    // first Update both come in this one.
    Scenes().UpdateAll();
    EXPECT_THAT(TakeJournal(), ElementsAre("second.Start", "second.Update"));
}

}  // namespace
}  // namespace scenetest
