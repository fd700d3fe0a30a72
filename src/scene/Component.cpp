/*
 * Drives a component's life through its hooks: Awake once, OnEnable and OnDisable as it goes live
 * and back, Start once before its first update, OnDestroy last. The flags guard each transition,
 * and every hook goes through Invoke(), which reports exceptions rather than letting them reach
 * the caller.
 */
#include "scene/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>

#include "core/Async.h"
#include "scene/ComponentRegistry.h"
#include "scene/SceneManager.h"
#include "scene/SceneObject.h"

namespace scene {

Component::Component() = default;

Component::~Component() {
    _life->alive = false;
}

RectTransform& Component::Rect() const {
    return _object->Rect();
}

const std::string& Component::Name() const {
    static const std::string empty;
    return _object ? _object->Name() : empty;
}

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    if (_destroyed)
        return;
    if (enabled)
        BecomeLive();
    else
        BecomeNotLive();
}

std::string Component::TypeName() const {
    if (const TypeInfo* info = ComponentRegistry::Instance().FindFor(*this))
        return info->name;
    int status = 0;
    const char* mangled = typeid(*this).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    // The demangler allocates with malloc, so the name is copied first; freeing null after a
    // failure is harmless.
    std::free(demangled);
    return name;
}

void Component::Destroy(Component* component) {
    if (!component || component->_destroying || component->_destroyed)
        return;
    // Marks the component as queued, so repeated calls before the actual destruction add it only
    // once.
    component->_destroying = true;
    SceneManager::Instance().QueueDestroy(component);
}

void Component::BecomeLive() {
    if (_destroyed || !_object || !_object->ActiveInHierarchy())
        return;
    // Does not depend on _enabled: a disabled component on an active object still awakes, but gets
    // no OnEnable.
    if (!_awake) {
        _awake = true;
        Invoke(&Component::Awake);
    }
    // Awake may have disabled the component or deactivated its object.
    if (_enabled && !_live && !_destroyed && _object->ActiveInHierarchy()) {
        _live = true;
        Invoke(&Component::OnEnable);
    }
}

void Component::BecomeNotLive() {
    if (!_live)
        return;
    // Cleared before the hook, so an OnDisable that disables the component again does not run
    // twice.
    _live = false;
    Invoke(&Component::OnDisable);
}

void Component::RunStart() {
    if (_started || !_live)
        return;
    // Set before the hook runs, so a Start that throws is not retried and updates still follow.
    _started = true;
    Invoke(&Component::Start);
}

void Component::RunUpdate() {
    if (_live && _started)
        Invoke(&Component::Update);
}

void Component::RunLateUpdate() {
    if (_live && _started)
        Invoke(&Component::LateUpdate);
}

void Component::RunDestroy() {
    if (_destroyed)
        return;
    // Must come before _destroyed is set, so OnDisable still sees a component not yet destroyed
    // and precedes OnDestroy.
    BecomeNotLive();
    _destroyed = true;
    // A component that never awoke has nothing to undo and gets no OnDestroy.
    if (_awake)
        Invoke(&Component::OnDestroy);
}

void Component::Invoke(void (Component::*hook)()) {
    SceneManager& sm = SceneManager::Instance();
    ++sm._hookDepth;
    try {
        (this->*hook)();
    } catch (...) {
        core::UnhandledErrors::Report(std::current_exception());
    }
    // Reached after a throw as well, which keeps the depth count balanced across nested hooks.
    --sm._hookDepth;
}

void Component::RunApplicationQuit() {
    if (_live)
        Invoke(&Component::OnApplicationQuit);
}

}  // namespace scene
