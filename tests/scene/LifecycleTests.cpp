// Lifecycle hooks: order and counts across adding, activation, deactivation, enabling,
// destruction and failures inside hooks.

#include <gmock/gmock.h>

#include "SceneTestSupport.h"
#include "core/Async.h"
#include "scene/Ref.h"

using scene::SceneObject;
using testing::ElementsAre;
using testing::IsEmpty;

namespace scenetest {
namespace {

using Lifecycle = SceneTest;

// A -> (B -> C), D ; every object carries a Probe.
struct Tree {
    // These are plain pointers that own nothing. Once one of the objects has been destroyed its
    // pointer must not be followed again.
    SceneObject *a, *b, *c, *d;
    Tree() {
        // The links are made before any probe is added, and each probe wakes as it is added. The
        // journal therefore already holds eight entries (Awake and OnEnable for four objects) when
        // the constructor returns, and tests must drain it before they expect anything.
        a = SceneObject::Create("A");
        b = SceneObject::Create("B", a);
        c = SceneObject::Create("C", b);
        d = SceneObject::Create("D", a);
        for (auto* o : {a, b, c, d})
            o->AddComponent<Probe>();
    }
};

// Each TakeJournal returns only what was logged since the previous call, so the three expectations
// cover the add, the first frame and the second frame separately.
TEST_F(Lifecycle, AddingToAnActiveObjectWakesAndEnablesAtOnceStartWaitsForTheFrame) {
    auto* o = SceneObject::Create("X");
    o->AddComponent<Probe>();
    EXPECT_THAT(TakeJournal(), ElementsAre("X.Awake", "X.OnEnable"));
    Scenes().UpdateAll();
    EXPECT_THAT(TakeJournal(), ElementsAre("X.Start", "X.Update"));
    Scenes().UpdateAll();
    EXPECT_THAT(TakeJournal(), ElementsAre("X.Update"));
}

TEST_F(Lifecycle, InactiveObjectsGetNothingUntilTheyBecomeActive) {
    auto* o = SceneObject::Create("X");
    // Deactivating has to come before AddComponent: on an active object the probe would wake
    // inside that call.
    o->SetActive(false);
    auto* p = o->AddComponent<Probe>();
    Scenes().UpdateAll();
    EXPECT_THAT(TakeJournal(), IsEmpty());
    EXPECT_FALSE(p->IsAwake());
    o->SetActive(true);
    EXPECT_THAT(TakeJournal(), ElementsAre("X.Awake", "X.OnEnable"));
    Scenes().UpdateAll();
    EXPECT_THAT(TakeJournal(), ElementsAre("X.Start", "X.Update"));
}

TEST_F(Lifecycle, ActivationCascadesInHierarchyOrderAndAwakeRunsOnce) {
    Tree t;
    // Drops the Awake and OnEnable entries left by building the tree.
    TakeJournal();
    t.a->SetActive(false);
    // Disabling also runs parent before child, not in reverse, and D follows the whole branch of
    // B.
    EXPECT_THAT(TakeJournal(),
                ElementsAre("A.OnDisable", "B.OnDisable", "C.OnDisable", "D.OnDisable"));
    for (auto* o : {t.a, t.b, t.c, t.d})
        EXPECT_FALSE(o->ActiveInHierarchy()) << o->Name();
    // SetActive on A leaves the flags of its descendants alone. B keeps its own flag and is
    // inactive only through its parent, which is why one call on A can bring everything back.
    EXPECT_TRUE(t.b->ActiveSelf());
    t.a->SetActive(true);
    EXPECT_THAT(TakeJournal(), ElementsAre("A.OnEnable", "B.OnEnable", "C.OnEnable", "D.OnEnable"));
}

TEST_F(Lifecycle, AnInactiveChildStaysOutOfTheCascade) {
    Tree t;
    // Switches off B and C through B's own flag, so the next line has only A and D left to
    // disable.
    t.b->SetActive(false);
    t.a->SetActive(false);
    TakeJournal();
    t.a->SetActive(true);
    EXPECT_THAT(TakeJournal(), ElementsAre("A.OnEnable", "D.OnEnable"));
    // C's own flag is still on, but B stands between it and the active A.
    EXPECT_FALSE(t.c->ActiveInHierarchy());
    // This is the first frame the tree sees, so A and D still have their Start pending. All Starts
    // run before the first Update, rather than Start and Update object by object.
    Scenes().UpdateAll();
    EXPECT_THAT(TakeJournal(), ElementsAre("A.Start", "D.Start", "A.Update", "D.Update"));
}

TEST_F(Lifecycle, ChildrenCreatedUnderAnInactiveParentWakeWhenItActivates) {
    // A carries no probe, so every journal entry here comes from B.
    auto* a = SceneObject::Create("A");
    a->SetActive(false);
    auto* b = SceneObject::Create("B", a);
    b->AddComponent<Probe>();
    EXPECT_THAT(TakeJournal(), IsEmpty());
    a->SetActive(true);
    EXPECT_THAT(TakeJournal(), ElementsAre("B.Awake", "B.OnEnable"));
}

TEST_F(Lifecycle, DisablingAComponentStopsItsUpdatesAndEnablingStartsThem) {
    auto* o = SceneObject::Create("X");
    auto* p = o->AddComponent<Probe>();
    // Uses up Start, so that the later frames can log nothing but Update.
    Scenes().UpdateAll();
    TakeJournal();
    p->SetEnabled(false);
    // This frame must add nothing: the single X.Update expected below belongs to the frame after
    // re-enabling.
    Scenes().UpdateAll();
    p->SetEnabled(true);
    Scenes().UpdateAll();
    EXPECT_THAT(TakeJournal(), ElementsAre("X.OnDisable", "X.OnEnable", "X.Update"));
}

TEST_F(Lifecycle, ADisabledComponentIsAwokenButNotEnabledNorStarted) {
    auto* o = SceneObject::Create("X");
    // The object is inactive while the component is added and disabled. Otherwise the probe would
    // already have had its OnEnable before SetEnabled(false) could take effect.
    o->SetActive(false);
    auto* p = o->AddComponent<Probe>();
    p->SetEnabled(false);
    o->SetActive(true);
    Scenes().UpdateAll();
    EXPECT_THAT(TakeJournal(), ElementsAre("X.Awake"));
    EXPECT_FALSE(p->IsStarted());
}

TEST_F(Lifecycle, StartRunsOnceEvenAcrossReactivation) {
    auto* o = SceneObject::Create("X");
    auto* p = o->AddComponent<Probe>();
    Scenes().UpdateAll();
    // The object goes off and on again between two frames, which gives one OnDisable and OnEnable
    // pair but no second Awake or Start.
    o->SetActive(false);
    o->SetActive(true);
    Scenes().UpdateAll();
    EXPECT_THAT(TakeJournal(), ElementsAre("X.Awake", "X.OnEnable", "X.Start", "X.Update",
                                           "X.OnDisable", "X.OnEnable", "X.Update"));
    EXPECT_EQ(p->updates, 2);
}

TEST_F(Lifecycle, DestroyWaitsForTheEndOfTheFrameThenDisablesAndDestroysTheSubtree) {
    Tree t;
    Scenes().UpdateAll();
    TakeJournal();
    // These references turn false when their target is destroyed, so they can be tested after the
    // frame, when the plain pointer t.b can't be followed.
    scene::Ref<SceneObject> b(t.b);
    scene::Ref<Probe> cProbe(t.c->GetComponent<Probe>());
    // A destroys B during its Update: B and C still update this frame.
    t.a->GetComponent<Probe>()->onUpdate = [&](Probe&) { SceneObject::Destroy(t.b); };
    Scenes().UpdateAll();
    // The whole subtree is disabled first and only then destroyed, parent before child in both
    // passes. B.OnDestroy therefore runs after C has been disabled.
    EXPECT_THAT(TakeJournal(),
                ElementsAre("A.Update", "B.Update", "C.Update", "D.Update", "B.OnDisable",
                            "C.OnDisable", "B.OnDestroy", "C.OnDestroy"));
    EXPECT_FALSE(b);
    EXPECT_FALSE(cProbe);
    EXPECT_EQ(t.a->ChildCount(), 1u);
    EXPECT_EQ(t.a->Child(0), t.d);
    // The search includes the object it starts from: the two probes are those of A and D.
    EXPECT_EQ(t.a->GetComponentsInChildren<Probe>(true).size(), 2u);
}

TEST_F(Lifecycle, DestroyRequestedTwiceRunsTheHooksOnce) {
    auto* o = SceneObject::Create("X");
    o->AddComponent<Probe>();
    TakeJournal();
    o->Destroy();
    o->Destroy();
    // The flag is set by the request itself, before the queue has been processed.
    EXPECT_TRUE(o->IsDestroying());
    // Processes the queue without running a frame, so no Start or Update gets into the journal.
    Scenes().ProcessDestroyQueue();
    EXPECT_THAT(TakeJournal(), ElementsAre("X.OnDisable", "X.OnDestroy"));
    EXPECT_EQ(Scenes().ActiveScene().RootCount(), 0u);
}

// Without Awake there is no OnDestroy either: hooks come in pairs, and this probe never got the
// first half. The object still leaves the scene.
TEST_F(Lifecycle, ANeverActiveObjectIsDestroyedWithoutHooks) {
    auto* o = SceneObject::Create("X");
    o->SetActive(false);
    o->AddComponent<Probe>();
    o->Destroy();
    Scenes().UpdateAll();
    EXPECT_THAT(TakeJournal(), IsEmpty());
    EXPECT_EQ(Scenes().ActiveScene().RootCount(), 0u);
}

TEST_F(Lifecycle, AnInactiveButAwakeObjectGetsOnDestroyWithoutOnDisable) {
    auto* o = SceneObject::Create("X");
    o->AddComponent<Probe>();
    o->SetActive(false);
    // The OnDisable from SetActive(false) is dropped here. Destroying must not send it a second
    // time.
    TakeJournal();
    o->Destroy();
    Scenes().UpdateAll();
    EXPECT_THAT(TakeJournal(), ElementsAre("X.OnDestroy"));
}

TEST_F(Lifecycle, DestroyingOneComponentLeavesTheOthers) {
    auto* o = SceneObject::Create("X");
    auto* first = o->AddComponent<Probe>();
    // The label takes the place of the object's name in the journal, which tells two probes on one
    // object apart. Awake was logged before the label was set, so those entries are drained below.
    first->label = "first";
    auto* second = o->AddComponent<Probe>();
    second->label = "second";
    TakeJournal();
    scene::Component::Destroy(first);
    EXPECT_TRUE(first->IsDestroying());
    Scenes().UpdateAll();
    // A component waiting to be destroyed still gets its Start and Update in the current frame, as
    // the queue is processed after the updates.
    EXPECT_THAT(TakeJournal(), ElementsAre("first.Start", "second.Start", "first.Update",
                                           "second.Update", "first.OnDisable", "first.OnDestroy"));
    EXPECT_EQ(o->ComponentCount(), 1u);
    EXPECT_EQ(o->GetComponent<Probe>(), second);
}

TEST_F(Lifecycle, ObjectsDestroyedInOnDestroyGoInTheSameFrame) {
    auto* a = SceneObject::Create("A");
    auto* b = SceneObject::Create("B");
    // B is queued while the queue is being processed for A. One ProcessDestroyQueue call must go
    // on until such late requests are handled too.
    a->AddComponent<Probe>()->onDestroy = [b](Probe&) { b->Destroy(); };
    b->AddComponent<Probe>();
    TakeJournal();
    a->Destroy();
    Scenes().ProcessDestroyQueue();
    EXPECT_THAT(TakeJournal(),
                ElementsAre("A.OnDisable", "A.OnDestroy", "B.OnDisable", "B.OnDestroy"));
    EXPECT_EQ(Scenes().ActiveScene().RootCount(), 0u);
}

TEST_F(Lifecycle, ComponentsAddedDuringUpdateStartOnTheNextFrame) {
    auto* o = SceneObject::Create("X");
    auto* p = o->AddComponent<Probe>();
    p->onUpdate = [](Probe& self) {
        // Limits the creation to one object; without the check every frame would add another. The
        // probe has already counted the current update when the callback runs, so the first frame
        // sees 1.
        if (self.updates == 1)
            SceneObject::Create("late", self.Object())->AddComponent<Probe>();
    };
    TakeJournal();
    Scenes().UpdateAll();
    EXPECT_THAT(TakeJournal(), ElementsAre("X.Start", "X.Update", "late.Awake", "late.OnEnable"));
    Scenes().UpdateAll();
    // The pending Start runs ahead of all updates, so late.Start comes before X.Update although
    // late is the child.
    EXPECT_THAT(TakeJournal(), ElementsAre("late.Start", "X.Update", "late.Update"));
}

TEST_F(Lifecycle, AHookThatDeactivatesItsParentLeavesAConsistentTree) {
    auto* a = SceneObject::Create("A");
    a->SetActive(false);
    auto* b = SceneObject::Create("B", a);
    auto* c = SceneObject::Create("C", a);
    a->AddComponent<Probe>();
    // B's hook switches A off while A's activation is still walking the children. B has already
    // logged its OnEnable, so A and B are disabled again, and the walk must then stop before C,
    // which is not even woken.
    b->AddComponent<Probe>()->onEnable = [a](Probe&) { a->SetActive(false); };
    c->AddComponent<Probe>();
    a->SetActive(true);
    EXPECT_THAT(TakeJournal(), ElementsAre("A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable",
                                           "A.OnDisable", "B.OnDisable"));
    for (auto* o : {a, b, c})
        EXPECT_FALSE(o->ActiveInHierarchy()) << o->Name();
    for (auto* p : a->GetComponentsInChildren<Probe>(true))
        EXPECT_FALSE(p->IsActiveAndEnabled()) << p->Name();
}

TEST_F(Lifecycle, ReparentingUnderAnInactiveParentDisablesAndBackEnables) {
    auto* off = SceneObject::Create("Off");
    off->SetActive(false);
    auto* on = SceneObject::Create("On");
    auto* x = SceneObject::Create("X", on);
    x->AddComponent<Probe>();
    TakeJournal();
    x->SetParent(off);
    EXPECT_THAT(TakeJournal(), ElementsAre("X.OnDisable"));
    // A null parent makes X a root of the scene. It is placed after Off and On, hence index 2
    // below.
    x->SetParent(nullptr);
    EXPECT_THAT(TakeJournal(), ElementsAre("X.OnEnable"));
    EXPECT_EQ(x->Parent(), nullptr);
    EXPECT_EQ(Scenes().ActiveScene().Root(2), x);
}

TEST_F(Lifecycle, AnExceptionInAHookIsReportedAndTheFrameGoesOn) {
    // The test compares against the count read here, so errors reported earlier do not matter.
    const int before = core::UnhandledErrors::ReportedCount();
    auto* a = SceneObject::Create("A");
    a->AddComponent<Probe>()->onUpdate = [](Probe&) { throw std::runtime_error("bad update"); };
    SceneObject::Create("B")->AddComponent<Probe>();
    TakeJournal();
    Scenes().UpdateAll();
    // The probe logs before it calls the callback, so A.Update appears although it throws.
    // B.Update shows that the exception did not end the loop.
    EXPECT_THAT(TakeJournal(), ElementsAre("A.Start", "B.Start", "A.Update", "B.Update"));
    EXPECT_EQ(core::UnhandledErrors::ReportedCount(), before + 1);
}

TEST_F(Lifecycle, ApplicationQuitReachesLiveComponentsOnly) {
    struct Quitter : scene::Component {
        int quits = 0;
        void OnApplicationQuit() override { ++quits; }
    };
    auto* on = SceneObject::Create("On")->AddComponent<Quitter>();
    auto* offObject = SceneObject::Create("Off");
    auto* off = offObject->AddComponent<Quitter>();
    // Off has been awake and enabled by now, so having been active once is not enough: the object
    // must be active when the notification is sent.
    offObject->SetActive(false);
    Scenes().NotifyApplicationQuit();
    EXPECT_EQ(on->quits, 1);
    EXPECT_EQ(off->quits, 0);
}

}  // namespace
}  // namespace scenetest
