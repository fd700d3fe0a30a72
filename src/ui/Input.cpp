#include "ui/Input.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "core/FrameClock.h"
#include "core/TestResets.h"
#include "ui/EventSystem.h"
#include "ui/FocusNavigator.h"
#include "ui/InputField.h"
#include "ui/Viewport.h"

namespace ui {

namespace {

struct KeyState {
    bool down = false;
    bool focusUsed = false;     // the focus navigation took the press (and so its release)
    uint64_t pressedFrame = 0;  // frame in which the last press is seen (0: never)
    uint64_t releasedFrame = 0;
};

struct State {
    std::map<std::string, KeyState> keys;
    uint64_t backFrame = 0;
    core::Event<const std::string&, bool> keyChanged;
};

State& S() {
    static State* s = [] {
        core::TestResets::Add([] { Input::ResetForTests(); });
        return new State();  // never destroyed (used from shutdown paths)
    }();
    return *s;
}

std::string Lower(std::string_view name) {
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Events fed now are seen during the next frame.
uint64_t NextFrame() {
    return core::FrameClock::Instance().FrameCount() + 1;
}
uint64_t ThisFrame() {
    return core::FrameClock::Instance().FrameCount();
}

scene::Vector2 ToCanvas(float x, float y) {
    CanvasPoint p = Viewport::ToCanvas(x, y);
    return scene::Vector2{p.x, p.y};
}

}  // namespace

void Input::PointerDown(int id, float x, float y) {
    EventSystem::Instance().PointerDown(id, ToCanvas(x, y));
}

void Input::PointerMove(int id, float x, float y) {
    EventSystem::Instance().PointerMove(id, ToCanvas(x, y));
}

void Input::PointerUp(int id, float x, float y) {
    EventSystem::Instance().PointerUp(id, ToCanvas(x, y));
}

void Input::Wheel(float x, float y, float notches) {
    EventSystem::Instance().Wheel(ToCanvas(x, y), notches);
}

void Input::CancelAllPointers() {
    EventSystem::Instance().CancelAll();
}

void Input::Key(std::string_view name, bool down) {
    const std::string key = Lower(name);
    KeyState& k = S().keys[key];
    const bool changed = k.down != down;
    k.down = down;
    bool used = false;
    if (down) {
        // The focus navigation sees every press first; a key it uses goes nowhere else. A
        // press, its repeats and its release all go the same way: repeats of a key whose
        // press went out (a held pad) stay out of the navigation.
        if (changed || k.focusUsed)
            used = FocusNavigator::Instance().HandleKeyDown(key);
        if (!used)
            if (InputField* f = EventSystem::Instance().Focused())
                f->HandleKey(key);
        if (key == "escape" && changed)
            BackKey();
    }
    if (!changed)
        return;
    (down ? k.pressedFrame : k.releasedFrame) = NextFrame();
    if (down) {
        k.focusUsed = used;
        if (used)
            return;
    } else if (std::exchange(k.focusUsed, false)) {
        return;  // its press did not go out either
    }
    S().keyChanged.Raise(std::string(name), down);
}

void Input::Text(std::string_view utf8) {
    if (InputField* f = EventSystem::Instance().Focused())
        f->InsertText(utf8);
}

void Input::BackKey() {
    S().backFrame = NextFrame();
}

void Input::ConsumeBackKey() {
    S().backFrame = 0;
}

bool Input::BackPressedThisFrame() {
    return S().backFrame != 0 && S().backFrame == ThisFrame();
}

bool Input::IsKeyDown(std::string_view name) {
    auto it = S().keys.find(Lower(name));
    return it != S().keys.end() && it->second.down;
}

bool Input::KeyPressedThisFrame(std::string_view name) {
    auto it = S().keys.find(Lower(name));
    return it != S().keys.end() && it->second.pressedFrame != 0 &&
           it->second.pressedFrame == ThisFrame();
}

bool Input::KeyReleasedThisFrame(std::string_view name) {
    auto it = S().keys.find(Lower(name));
    return it != S().keys.end() && it->second.releasedFrame != 0 &&
           it->second.releasedFrame == ThisFrame();
}

core::Event<const std::string&, bool>& Input::KeyChanged() {
    return S().keyChanged;
}

void Input::ResetForTests() {
    S().keys.clear();
    S().backFrame = 0;
    S().keyChanged.Clear();
    EventSystem::Instance().ResetForTests();
    FocusNavigator::Instance().ResetForTests();
}

}  // namespace ui
