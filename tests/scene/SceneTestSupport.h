#pragma once
// Shared pieces of the scene tests: a component that writes every hook it receives to a
// journal, test component types registered with the registry, and a fixture that starts
// each test from an empty scene.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/Component.h"
#include "scene/ComponentRegistry.h"
#include "scene/SceneManager.h"
#include "scene/SceneObject.h"

namespace scenetest {

std::vector<std::string>& Journal();

// Writes "<label>.<Hook>" for every lifecycle hook; optional actions run inside hooks.
class Probe : public scene::Component {
  public:
    std::string label;  // defaults to the object's name
    std::function<void(Probe&)> onAwake, onEnable, onStart, onUpdate, onDisable, onDestroy;
    int updates = 0;

    void Awake() override { Note("Awake", onAwake); }
    void OnEnable() override { Note("OnEnable", onEnable); }
    void Start() override { Note("Start", onStart); }
    void Update() override {
        ++updates;
        Note("Update", onUpdate);
    }
    void OnDisable() override { Note("OnDisable", onDisable); }
    void OnDestroy() override { Note("OnDestroy", onDestroy); }

  private:
    void Note(const char* hook, const std::function<void(Probe&)>& action) {
        Journal().push_back((label.empty() ? Name() : label) + "." + hook);
        if (action)
            action(*this);
    }
};

class OtherProbe : public Probe {};

enum class Mode { Slow, Fast };

// A component with one field of every kind the file format knows.
class Widget : public scene::Component {
  public:
    float size = 0;
    int count = 0;
    bool flag = false;
    std::string text;
    scene::Color color;
    scene::Vector2 offset;
    std::vector<int> numbers;
    std::vector<scene::Color> palette;
    Mode mode = Mode::Slow;
    scene::SceneObject* target = nullptr;
    std::vector<scene::SceneObject*> targets;
    Widget* peer = nullptr;
    scene::Ref<Widget> weakPeer;
    scene::AssetRef sprite;
    std::vector<scene::AssetRef> sounds;
    scene::Listeners onClick;
    float valueMax = 1;
    float value = 0;
    scene::SceneObject* propertyTarget = nullptr;
    bool targetSeenInAwake = false;

  protected:
    void Awake() override { targetSeenInAwake = target != nullptr; }
};

// Methods for authored listeners.
class Receiver : public scene::Component {
  public:
    std::vector<std::string> calls;
    void Ping() { calls.push_back("Ping"); }
    void SetValue(float v) { calls.push_back("SetValue " + std::to_string(v)); }
    void Say(std::string s, int n) { calls.push_back("Say " + s + " " + std::to_string(n)); }
    void Boom() { throw std::runtime_error("listener failed"); }
};

// A small type hierarchy: fields come from every level.
class PadBase : public scene::Component {
  public:
    std::string label;
    std::vector<std::string> order;  // the order the fields were set in
    virtual int Kind() const = 0;
};
class SoundPad : public PadBase {
  public:
    int soundId = -1;
    int Kind() const override { return 1; }
};
class LoopPad : public SoundPad {
  public:
    int bars = 0;
};

class Text : public scene::Component {
  public:
    std::string text;
    scene::Color color;
};

class Colors : public scene::Component {
  public:
    scene::Color PadActiveColor;
};

// Takes the journal and clears it.
std::vector<std::string> TakeJournal();

void RegisterTestTypes();

class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scene::SceneManager::Instance().ResetForTests();
        RegisterTestTypes();
        Journal().clear();
    }
    void TearDown() override {
        scene::SceneManager::Instance().ResetForTests();
        Journal().clear();
    }
    scene::SceneManager& Scenes() { return scene::SceneManager::Instance(); }
};

}  // namespace scenetest
