/*
 * Checks how a MonoSingleton gains, keeps and loses its instance while scene objects are created,
 * deactivated, carried over a scene change or told to quit, and how ToolBox and SignalReceiver
 * behave as scene components. Two probe types cover the two ways in: one registers itself from
 * Awake(), the other is only met when Instance() searches the scenes. Scene manager and singleton
 * state are shared by the whole process, so the fixture resets both before each test and shuts the
 * scenes down after it.
 */
#include <gtest/gtest.h>

#include "core/Log.h"
#include "framework/FrameworkComponents.h"
#include "framework/IReceive.h"
#include "framework/MonoSingleton.h"
#include "framework/SignalReceiver.h"
#include "framework/ToolBox.h"
#include "scene/ComponentRegistry.h"
#include "scene/SceneManager.h"
#include "scene/SceneObject.h"

namespace singletontest {

// Registers itself when created, like every singleton component of the app.
class Keeper : public framework::MonoSingleton<Keeper> {
  protected:
    // A second Keeper runs this too, so Initialize() has to leave an instance that is already
    // registered in place.
    void Awake() override { Initialize(); }
};

// Never registers itself: only Instance() finds or creates it.
class Found : public framework::MonoSingleton<Found> {};

struct SignalPing {
    int n = 0;
};

// The tests never add this receiver to the bus by hand: the SignalReceiver base does it as the
// object becomes active or inactive, and Receives names the signal type.
class PingReceiver : public framework::SignalReceiver, public framework::Receives<SignalPing> {
  public:
    void HandleSignal(const SignalPing& s) override { received.push_back(s.n); }
    std::vector<int> received;
};

}  // namespace singletontest

namespace {

using core::LogCapture;
using core::LogLevel;
using scene::SceneManager;
using scene::SceneObject;
using singletontest::Found;
using singletontest::Keeper;

class SceneSingletonTest : public ::testing::Test {
  protected:
    // Deactivation or a quit leaves a singleton type answering null, so without these resets one
    // test would spoil Instance() for the next.
    void SetUp() override {
        SceneManager::Instance().ResetForTests();
        Keeper::ResetForTests();
        Found::ResetForTests();
        framework::ToolBox::ResetForTests();
    }
    void TearDown() override {
        SceneManager::Instance().Shutdown();
        SceneManager::Instance().ResetForTests();
    }
};

TEST_F(SceneSingletonTest, InstanceCreatesOneObjectNamedAfterTheTypeThatSurvivesSceneChanges) {
    Keeper* k = Keeper::Instance();
    ASSERT_NE(k, nullptr);
    // The object takes the bare type name, while the warning checked further down spells the type
    // with its namespace.
    EXPECT_EQ(k->Object()->Name(), "Keeper");
    EXPECT_EQ(Keeper::Instance(), k);
    EXPECT_EQ(SceneManager::Instance().FindActiveComponents<Keeper>().size(), 1u);
    EXPECT_EQ(SceneManager::Instance().PersistentScene().FindRoot("Keeper"), k->Object());

    SceneManager::Instance().RegisterSceneBuilder("Next", [](scene::Scene&) {});
    SceneManager::Instance().OpenScene("Next");
    EXPECT_EQ(Keeper::Instance(), k);
}

// Both components register from Awake(), and the first one wins: the second stays alive and
// enabled in the active scene but is never handed out.
TEST_F(SceneSingletonTest, ALaterComponentLeavesTheFirstAsTheInstance) {
    auto* first = SceneObject::Create("First")->AddComponent<Keeper>();
    EXPECT_EQ(Keeper::Instance(), first);
    auto* second = SceneObject::Create("Second")->AddComponent<Keeper>();
    EXPECT_EQ(Keeper::Instance(), first);
    EXPECT_TRUE(second->IsActiveAndEnabled());  // neither registered nor destroyed
    // Only the instance moved to the persistent scene.
    EXPECT_EQ(SceneManager::Instance().PersistentScene().FindRoot("First"), first->Object());
    EXPECT_EQ(SceneManager::Instance().ActiveScene().FindRoot("Second"), second->Object());
}

TEST_F(SceneSingletonTest, TwoComponentsInTheScenesAreAnErrorAndTheFirstIsUsed) {
    auto* a = SceneObject::Create("A")->AddComponent<Found>();
    SceneObject::Create("B")->AddComponent<Found>();
    // Capturing starts after both components exist, so the count covers only what Instance() logs.
    LogCapture log;
    EXPECT_EQ(Found::Instance(), a);
    EXPECT_EQ(log.Count(LogLevel::Error,
                        "[Singleton] Something went really wrong  - there should never be more "
                        "than 1 singleton! Reopening the scene might fix it."),
              1);
    // The surplus component is reported, not removed.
    EXPECT_EQ(SceneManager::Instance().FindActiveComponents<Found>().size(), 2u);
}

TEST_F(SceneSingletonTest, AfterDeactivationInstanceIsNullWithAWarningOnEveryCall) {
    Keeper* k = Keeper::Instance();
    // Deactivating the object is enough to end the singleton; nothing is destroyed here.
    k->Object()->SetActive(false);
    EXPECT_TRUE(Keeper::isQuittingOrChangingScene());
    LogCapture log;
    EXPECT_EQ(Keeper::Instance(), nullptr);
    EXPECT_EQ(Keeper::Instance(), nullptr);
    const char* warning =
        "[Singleton] Instance 'singletontest::Keeper' already destroyed on application quit. "
        "Won't create again - returning null.";
    EXPECT_EQ(log.Count(LogLevel::Warning, warning), 2);
    // The null answers must not have created a replacement behind the caller's back.
    EXPECT_EQ(SceneManager::Instance().FindActiveComponents<Keeper>().size(), 0u);
}

TEST_F(SceneSingletonTest, ApplicationQuitEndsTheSingleton) {
    Keeper::Instance();
    SceneManager::Instance().NotifyApplicationQuit();
    EXPECT_TRUE(Keeper::applicationIsQuitting);
    LogCapture log;
    EXPECT_EQ(Keeper::Instance(), nullptr);
}

// Unlike deactivation or a quit, this flag changes only what isQuittingOrChangingScene() reports:
// Instance() still creates an object.
TEST_F(SceneSingletonTest, ChangingSceneIsOnlyAFlag) {
    Keeper::changingScene = true;
    EXPECT_TRUE(Keeper::isQuittingOrChangingScene());
    EXPECT_NE(Keeper::Instance(), nullptr);
    Keeper::changingScene = false;
}

TEST_F(SceneSingletonTest, TheFirstToolBoxOfAScenePersistsAndALaterOneChangesNothing) {
    framework::RegisterComponents();
    ASSERT_NE(scene::ComponentRegistry::Instance().Find("ToolBox"), nullptr);
    auto& scenes = SceneManager::Instance();
    scenes.RegisterSceneBuilder("WithToolBox", [](scene::Scene& s) {
        auto root = SceneObject::CreateDetached("Tools");
        root->AddComponent<framework::ToolBox>();
        s.AddRoot(std::move(root));
        s.AddRoot(SceneObject::CreateDetached("Other"));
    });
    scenes.OpenScene("WithToolBox");
    framework::ToolBox* first = framework::ToolBox::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Object()->Name(), "Tools");
    // Other is an ordinary root, so it stays in the active scene and shows that taking Tools out
    // did not cost the scene its remaining roots.
    EXPECT_NE(scenes.ActiveScene().FindRoot("Other"), nullptr);

    scenes.OpenScene("WithToolBox");
    EXPECT_EQ(framework::ToolBox::Instance(), first);
    // One is the persistent ToolBox of the first opening, the other came with the second; a count
    // of 1 would mean that the first was lost or the newcomer removed.
    EXPECT_EQ(scenes.FindActiveComponents<framework::ToolBox>().size(), 2u);
}

TEST_F(SceneSingletonTest, ASignalReceiverHearsSignalsOnlyWhileActive) {
    auto* object = SceneObject::Create("Button");
    auto* receiver = object->AddComponent<singletontest::PingReceiver>();
    auto& bus = framework::ToolBox::Signals();
    bus.Send(singletontest::SignalPing{1});
    object->SetActive(false);
    bus.Send(singletontest::SignalPing{2});
    object->SetActive(true);
    bus.Send(singletontest::SignalPing{3});
    // Ping 2 was sent while the object was inactive and is not delivered later.
    EXPECT_EQ(receiver->received, (std::vector<int>{1, 3}));
    object->Destroy();
    // Destroy() only queues the object. Once the queue is processed, the receiver pointer is
    // dangling and must not be read any more.
    SceneManager::Instance().ProcessDestroyQueue();
    bus.Send(singletontest::SignalPing{4});  // the destroyed receiver is off the bus
}

}  // namespace
