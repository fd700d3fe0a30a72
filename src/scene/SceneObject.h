#pragma once
// SceneObject: a node of the scene tree with a name, an active flag, a parent, ordered
// children, ordered components and a RectTransform. Objects belong to a scene: roots are
// owned by their Scene, children by their parent. Create objects with Create; they are
// freed by Destroy (at the end of the frame) or with their scene.
//
// Searches (GetComponentsInChildren and friends) walk depth first in hierarchy order,
// the object itself first. Without includeInactive they skip objects that are not active
// in the hierarchy (and everything under them); disabled components of active objects
// are still found. GetComponent matches subtypes (dynamic_cast).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "scene/RectTransform.h"
#include "scene/Ref.h"

namespace scene {

class Component;
class Scene;
class SceneManager;

class SceneObject {
  public:
    // A new active object. With a parent it becomes the parent's last child; without, a
    // root of the active scene.
    static SceneObject* Create(std::string name, SceneObject* parent = nullptr);
    // A detached object (no scene: not active in the hierarchy, no lifecycle hooks run
    // until it is attached with Scene::AddRoot or AdoptChild). Used by loaders.
    static std::unique_ptr<SceneObject> CreateDetached(std::string name);

    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    bool ActiveSelf() const { return _activeSelf; }
    // Active itself, every ancestor active, and in a loaded scene.
    bool ActiveInHierarchy() const { return _activeInHierarchy; }
    // Changes the own flag; activation or deactivation cascades to the subtree.
    void SetActive(bool active);

    SceneObject* Parent() const { return _parent; }
    SceneObject* Root();
    // The scene this object is in (null when detached).
    Scene* GetScene() const { return _scene; }

    // Moves this object under parent (as its last child) or, with null, to the roots of
    // its scene. With worldPositionStays the rect keeps its canvas position and size
    // (anchors kept, anchoredPosition and sizeDelta adjusted; rotation not compensated).
    // Throws std::invalid_argument when parent is this object or one of its descendants.
    void SetParent(SceneObject* parent, bool worldPositionStays = false);
    // Takes ownership of a detached object and makes it the last child (see SetParent for
    // worldPositionStays; a detached object is placed as if it were a root).
    SceneObject* AdoptChild(std::unique_ptr<SceneObject> child, bool worldPositionStays = false);

    size_t ChildCount() const { return _children.size(); }
    SceneObject* Child(size_t index) const;
    std::vector<SceneObject*> Children() const;
    int GetSiblingIndex() const;
    // Moves the object among its siblings (roots: among the scene's roots); the index is
    // clamped to the valid range, and the siblings after it shift.
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();

    // The first direct child with this exact name.
    SceneObject* FindChild(std::string_view name) const;
    // Path lookup under this object: "A/B/C" (each step the first child of that name);
    // "" is this object itself. Inactive objects are found too.
    SceneObject* Find(std::string_view path) const;
    // The path from ancestor (exclusive) down to this object; with null, from the root
    // of the scene including the root's name ("Canvas/Screen/Button").
    std::string PathFrom(const SceneObject* ancestor = nullptr) const;
    // True when ancestor is this object or one of its ancestors.
    bool IsChildOf(const SceneObject* ancestor) const;

    RectTransform& Rect() { return _rect; }
    const RectTransform& Rect() const { return _rect; }

    // Adds a component (last in order). On an object active in the hierarchy it is
    // awoken and enabled at once.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        AttachComponent(std::move(owned));
        return raw;
    }
    Component* AttachComponent(std::unique_ptr<Component> component);

    size_t ComponentCount() const { return _components.size(); }
    Component* ComponentAt(size_t index) const;

    template <class T>
    T* GetComponent() const {
        for (auto& c : _components)
            if (auto* t = Match<T>(c.get()))
                return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : _components)
            if (auto* t = Match<T>(c.get()))
                out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitSubtree(includeInactive, [&](Component* c) {
            found = Match<T>(c);
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        VisitSubtree(includeInactive, [&](Component* c) {
            if (auto* t = Match<T>(c))
                out.push_back(t);
            return true;
        });
        return out;
    }
    // This object first, then its ancestors up to the root.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const {
        for (const SceneObject* o = this; o; o = o->_parent) {
            if (!includeInactive && !o->_activeInHierarchy)
                continue;
            if (auto* t = o->GetComponent<T>())
                return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInParent(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const SceneObject* o = this; o; o = o->_parent) {
            if (!includeInactive && !o->_activeInHierarchy)
                continue;
            for (auto* t : o->GetComponents<T>())
                out.push_back(t);
        }
        return out;
    }

    // Calls fn for every component of the subtree in hierarchy order (see above) until
    // fn returns false. Components added meanwhile are not visited.
    void VisitSubtree(bool includeInactive, const std::function<bool(Component*)>& fn) const;

    // Destroys this object and its subtree at the end of the frame: OnDisable for live
    // components, OnDestroy for awake ones (hierarchy order), then removal. Until then
    // the object stays as it is (still found by searches; IsDestroying() tells).
    void Destroy();
    static void Destroy(SceneObject* object) {
        if (object)
            object->Destroy();
    }
    // Destroy was requested for this object or an ancestor and has not happened yet.
    bool IsDestroying() const;

    // Moves this object's root into the scene that survives scene changes.
    void DontDestroyOnLoad();

    const std::shared_ptr<LifeToken>& Life() const { return _life; }

  private:
    friend class Scene;
    friend class SceneManager;
    friend class Component;

    explicit SceneObject(std::string name);

    template <class T>
    static T* Match(Component* c) {
        if constexpr (std::is_same_v<T, Component>)
            return c;
        else
            return dynamic_cast<T*>(c);
    }

    bool ParentActive() const;
    // Recomputes the cached activity from the parent (or the scene) and runs the
    // activation or deactivation hooks over the subtree where it changed.
    void RefreshActivation();
    void SetSceneRecursive(Scene* scene);
    std::unique_ptr<SceneObject> DetachFromOwner();
    std::vector<std::unique_ptr<SceneObject>>* SiblingList();
    // Runs the destruction hooks over the subtree (OnDisable, then OnDestroy), hierarchy order.
    void RunDestroyHooks();
    void MarkDestroyedRecursive();
    void KillRecursive();
    struct Placement {
        Vector2 canvasPivot;
        Vector2 size;
        Vector2 parentScale;
    };
    Placement CapturePlacement() const;
    void RestorePlacement(const Placement& p);

    std::string _name;
    bool _activeSelf = true;
    bool _activeInHierarchy = false;
    bool _destroying = false;
    bool _destroyed = false;
    SceneObject* _parent = nullptr;
    Scene* _scene = nullptr;
    std::vector<std::unique_ptr<SceneObject>> _children;
    std::vector<std::unique_ptr<Component>> _components;
    RectTransform _rect{this};
    std::shared_ptr<LifeToken> _life = std::make_shared<LifeToken>();
};

}  // namespace scene

#include "scene/Component.h"
