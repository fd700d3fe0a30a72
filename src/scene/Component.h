#pragma once
// Component: behaviour attached to a scene object. Subclasses override the lifecycle
// hooks; the scene calls them at these moments:
//   Awake      once, when the component is on an object that is active in the hierarchy
//              (at AddComponent, or when the object first becomes active; objects built
//              from a file get their fields and references before Awake)
//   OnEnable   each time it becomes live: object active in hierarchy and component enabled
//   Start      once, at the first SceneManager::UpdateAll while live, before its first Update
//   Update     every UpdateAll while live; LateUpdate after every component's Update
//   OnDisable  each time it stops being live (deactivation, disabling, destruction)
//   OnDestroy  once, when it is destroyed, if it was awake
// Activation and deactivation cascade through the children in hierarchy order (parent
// first, then children depth first; components of one object in their order). An
// exception escaping a hook is reported through core::UnhandledErrors and the scene
// carries on.
//
// Pointer hooks: the ui layer routes pointer events. A press is offered to the topmost
// hit object and bubbles up the parents to the first component whose HandlesPointer() is
// true and whose OnPointerDown returns true ("handled"); that component then receives
// OnDrag, OnPointerUp and OnPointerClick for that pointer. The return values of the
// later hooks say whether the event was used.

#include <memory>
#include <string>

#include "scene/PointerEvent.h"
#include "scene/Ref.h"

namespace scene {

class SceneObject;
class RectTransform;
class SceneManager;

class Component {
  public:
    Component();
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // The object this component is on (null only before it is attached).
    SceneObject* Object() const { return _object; }
    RectTransform& Rect() const;
    // The object's name.
    const std::string& Name() const;

    bool Enabled() const { return _enabled; }
    // Enabling a component on an active object makes it live (Awake if needed, OnEnable);
    // disabling a live one calls OnDisable.
    void SetEnabled(bool enabled);
    // Live: enabled and on an object active in the hierarchy.
    bool IsActiveAndEnabled() const { return _live; }
    bool IsAwake() const { return _awake; }
    bool IsStarted() const { return _started; }
    // Destroy was requested; the component goes at the end of the frame.
    bool IsDestroying() const { return _destroying; }

    // The registered type name (ComponentRegistry), else the C++ type name.
    std::string TypeName() const;

    // Convenience: the first component of type T on the same object.
    template <class T>
    T* GetComponent() const;

    // Destroys the component at the end of the frame (OnDisable if live, OnDestroy if
    // awake, then removal). Null is ignored.
    static void Destroy(Component* component);

    const std::shared_ptr<LifeToken>& Life() const { return _life; }

    // Pointer hooks (see above). Return true when the event was handled.
    virtual bool HandlesPointer() const { return false; }
    virtual bool OnPointerDown(const PointerEvent&) { return false; }
    virtual bool OnDrag(const PointerEvent&) { return false; }
    virtual bool OnPointerUp(const PointerEvent&) { return false; }
    virtual bool OnPointerClick(const PointerEvent&) { return false; }

  protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // SceneManager::NotifyApplicationQuit calls this on every live component.
    virtual void OnApplicationQuit() {}

  private:
    friend class SceneObject;
    friend class SceneManager;

    // Lifecycle steps driven by SceneObject and SceneManager.
    void BecomeLive();     // Awake if needed, then OnEnable if enabled
    void BecomeNotLive();  // OnDisable if live
    void RunStart();       // Start once
    void RunUpdate();
    void RunLateUpdate();
    void RunDestroy();  // OnDisable if live, OnDestroy if awake
    void RunApplicationQuit();
    // Runs one hook; an escaping exception is reported and the scene carries on.
    void Invoke(void (Component::*hook)());

    SceneObject* _object = nullptr;
    bool _enabled = true;
    bool _awake = false;
    bool _started = false;
    bool _live = false;
    bool _destroying = false;
    bool _destroyed = false;
    std::shared_ptr<LifeToken> _life = std::make_shared<LifeToken>();
};

}  // namespace scene

#include "scene/SceneObject.h"

namespace scene {
template <class T>
T* Component::GetComponent() const {
    return _object ? _object->template GetComponent<T>() : nullptr;
}
}  // namespace scene
