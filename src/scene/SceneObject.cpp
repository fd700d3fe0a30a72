/*
 * Keeps ownership, scene links and cached activity of the scene tree in step while objects are
 * created, moved and destroyed. An attached object is held by one unique_ptr, in its parent's
 * child list or its scene's root list; moving it takes that pointer out, rewrites the links and
 * puts it into the new list. SetActive, SetParent and AdoptChild end in RefreshActivation, which
 * calls component hooks only where the cached flag changes. Destroy merely queues the object with
 * SceneManager; the recursive helpers near the end do the marking, the hooks and the expiry of
 * life tokens.
 */
#include "scene/SceneObject.h"

#include <algorithm>
#include <stdexcept>

#include "scene/Component.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"

namespace scene {

SceneObject::SceneObject(std::string name) : _name(std::move(name)) {}

SceneObject::~SceneObject() {
    // The token is shared, so copies taken through Life() outlive this object; they must read dead
    // before the teardown below starts.
    _life->alive = false;
    // Children first, then components, so nothing outlives what it hangs from.
    _children.clear();
    _components.clear();
}

SceneObject* SceneObject::Create(std::string name, SceneObject* parent) {
    auto owned = CreateDetached(std::move(name));
    if (parent)
        return parent->AdoptChild(std::move(owned));
    return SceneManager::Instance().ActiveScene().AddRoot(std::move(owned));
}

std::unique_ptr<SceneObject> SceneObject::CreateDetached(std::string name) {
    return std::unique_ptr<SceneObject>(new SceneObject(std::move(name)));
}

void SceneObject::SetActive(bool active) {
    if (_activeSelf == active)
        return;
    _activeSelf = active;
    RefreshActivation();
}

SceneObject* SceneObject::Root() {
    SceneObject* o = this;
    while (o->_parent)
        o = o->_parent;
    return o;
}

// A root takes its activity from its scene being loaded. A detached object has neither parent nor
// scene, so it counts as inactive and its hooks stay quiet.
bool SceneObject::ParentActive() const {
    if (_parent)
        return _parent->_activeInHierarchy;
    return _scene && _scene->IsLoaded();
}

void SceneObject::RefreshActivation() {
    // Once _destroyed is set this is false whatever the own flag says, so SetActive(true) can't
    // revive an object being removed.
    const bool now = _activeSelf && !_destroyed && ParentActive();
    if (now == _activeInHierarchy)
        return;
    _activeInHierarchy = now;
    // Index loops: hooks may add components or children; a hook that flips this object
    // back runs its own cascade, and this one stops.
    for (size_t i = 0; i < _components.size() && _activeInHierarchy == now; ++i) {
        if (now)
            _components[i]->BecomeLive();
        else
            _components[i]->BecomeNotLive();
    }
    // No guard is needed here: each child recomputes from this object's current flag and returns
    // at once if its own result is unchanged, which also ends the cascade below it.
    for (size_t i = 0; i < _children.size(); ++i)
        _children[i]->RefreshActivation();
}

void SceneObject::SetSceneRecursive(Scene* scene) {
    _scene = scene;
    for (auto& c : _children)
        c->SetSceneRecursive(scene);
}

std::vector<std::unique_ptr<SceneObject>>* SceneObject::SiblingList() {
    if (_parent)
        return &_parent->_children;
    if (_scene)
        return &_scene->_roots;
    return nullptr;
}

std::unique_ptr<SceneObject> SceneObject::DetachFromOwner() {
    auto* list = SiblingList();
    if (!list)
        return nullptr;
    auto it =
        std::find_if(list->begin(), list->end(),
                     [this](const std::unique_ptr<SceneObject>& p) { return p.get() == this; });
    if (it == list->end())
        return nullptr;
    std::unique_ptr<SceneObject> owned = std::move(*it);
    list->erase(it);
    return owned;
}

// The parent's scale is stored with the size because size is in local units: the two together give
// the size on the canvas.
SceneObject::Placement SceneObject::CapturePlacement() const {
    Placement p;
    p.canvasPivot = _rect.CanvasPivot();
    p.size = _rect.Size();
    p.parentScale = _parent ? _parent->_rect.LossyScale() : Vector2{1, 1};
    return p;
}

void SceneObject::RestorePlacement(const Placement& p) {
    const Vector2 newParentScale = _parent ? _parent->_rect.LossyScale() : Vector2{1, 1};
    Vector2 size = p.size;
    // Keeps size times parent scale constant: width 100 under scale 2 becomes 50 under scale 4. A
    // zero scale can't be divided by, so the local size is then kept as it was.
    if (newParentScale.x != 0)
        size.x = p.size.x * p.parentScale.x / newParentScale.x;
    if (newParentScale.y != 0)
        size.y = p.size.y * p.parentScale.y / newParentScale.y;
    const scene::Rect parentRect = _rect.ParentRect();
    const Vector2 aMin = parentRect.Min() + parentRect.Size().Scale(_rect.anchorMin);
    const Vector2 aMax = parentRect.Min() + parentRect.Size().Scale(_rect.anchorMax);
    const Vector2 aSize = aMax - aMin;
    // sizeDelta is what the size adds to the anchor span: size 50 over anchors that span 30 gives
    // 20.
    _rect.sizeDelta = size - aSize;
    const Affine2 toParent = _parent ? _parent->_rect.LocalToCanvas().Inverse() : Affine2{};
    const Vector2 pivotInParent = toParent.Apply(p.canvasPivot);
    // The anchored position is measured from the pivot's point within the anchor span, so that
    // point is subtracted from the pivot in parent space.
    _rect.anchoredPosition = pivotInParent - (aMin + aSize.Scale(_rect.pivot));
}

void SceneObject::SetParent(SceneObject* parent, bool worldPositionStays) {
    if (parent == this || (parent && parent->IsChildOf(this)))
        throw std::invalid_argument("cannot make \"" + _name + "\" a child of itself");
    // Already in place, so the sibling order stays untouched. A detached object with a null parent
    // passes this test and ends at the logic_error below, as it has no owner's list.
    if (parent == _parent && (parent || _scene))
        return;
    const Placement placement = CapturePlacement();
    // The fallback serves a child of a detached parent: it has an owner but no scene, so a null
    // parent makes it a root of the active scene.
    Scene* scene = _scene ? _scene : &SceneManager::Instance().ActiveScene();
    // Must run before the links change, since SiblingList finds the owning list through the
    // current _parent and _scene.
    std::unique_ptr<SceneObject> owned = DetachFromOwner();
    if (!owned)
        throw std::logic_error("SetParent on an object nobody owns: \"" + _name + "\"");
    if (parent) {
        _parent = parent;
        SetSceneRecursive(parent->_scene);
        parent->_children.push_back(std::move(owned));
    } else {
        _parent = nullptr;
        SetSceneRecursive(scene);
        scene->_roots.push_back(std::move(owned));
    }
    if (worldPositionStays)
        RestorePlacement(placement);
    // Comes last so that hooks see the finished hierarchy and placement.
    RefreshActivation();
}

SceneObject* SceneObject::AdoptChild(std::unique_ptr<SceneObject> child, bool worldPositionStays) {
    if (!child)
        return nullptr;
    SceneObject* raw = child.get();
    if (raw->_parent || raw->_scene)
        throw std::logic_error("AdoptChild needs a detached object");
    const Placement placement = raw->CapturePlacement();
    raw->_parent = this;
    // The subtree takes over this object's scene, which is null while this object is itself
    // detached; the child then stays inactive.
    raw->SetSceneRecursive(_scene);
    _children.push_back(std::move(child));
    if (worldPositionStays)
        raw->RestorePlacement(placement);
    raw->RefreshActivation();
    return raw;
}

SceneObject* SceneObject::Child(size_t index) const {
    return index < _children.size() ? _children[index].get() : nullptr;
}

std::vector<SceneObject*> SceneObject::Children() const {
    std::vector<SceneObject*> out;
    out.reserve(_children.size());
    for (auto& c : _children)
        out.push_back(c.get());
    return out;
}

int SceneObject::GetSiblingIndex() const {
    auto* list = const_cast<SceneObject*>(this)->SiblingList();
    if (!list)
        return 0;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].get() == this)
            return static_cast<int>(i);
    return 0;
}

void SceneObject::SetSiblingIndex(int index) {
    auto* list = SiblingList();
    if (!list || list->empty())
        return;
    const int from = GetSiblingIndex();
    const int to = std::clamp(index, 0, static_cast<int>(list->size()) - 1);
    if (from == to)
        return;
    auto first = list->begin();
    // Rotating shifts only the range between the two places. In A B C D, moving index 1 to 3 gives
    // A C D B, and moving 3 to 1 gives A D B C.
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
}

void SceneObject::SetAsLastSibling() {
    if (auto* list = SiblingList())
        SetSiblingIndex(static_cast<int>(list->size()) - 1);
}

SceneObject* SceneObject::FindChild(std::string_view name) const {
    for (auto& c : _children)
        if (c->_name == name)
            return c.get();
    return nullptr;
}

SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* o = this;
    while (!path.empty() && o) {
        const size_t slash = path.find('/');
        const std::string_view step = path.substr(0, slash);
        o = o->FindChild(step);
        // Has to leave before remove_prefix: npos + 1 wraps to 0, so the path would not shrink and
        // the same step would be looked up again.
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<SceneObject*>(o);
}

// Collects names upwards and joins them in reverse. An ancestor that isn't on the chain is never
// met, so the result is the full path from the root; passing this object itself gives an empty
// string.
std::string SceneObject::PathFrom(const SceneObject* ancestor) const {
    std::vector<const SceneObject*> chain;
    for (const SceneObject* o = this; o && o != ancestor; o = o->_parent)
        chain.push_back(o);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty())
            path += '/';
        path += (*it)->_name;
    }
    return path;
}

bool SceneObject::IsChildOf(const SceneObject* ancestor) const {
    for (const SceneObject* o = this; o; o = o->_parent)
        if (o == ancestor)
            return true;
    return false;
}

Component* SceneObject::AttachComponent(std::unique_ptr<Component> component) {
    if (!component)
        return nullptr;
    if (component->_object)
        throw std::logic_error("component is already on an object");
    Component* raw = component.get();
    raw->_object = this;
    _components.push_back(std::move(component));
    // The component is already linked and in the list, so its hooks can find it through the
    // object.
    if (_activeInHierarchy)
        raw->BecomeLive();
    return raw;
}

Component* SceneObject::ComponentAt(size_t index) const {
    return index < _components.size() ? _components[index].get() : nullptr;
}

namespace {
bool Visit(const SceneObject& o, bool includeInactive, const std::function<bool(Component*)>& fn) {
    if (!includeInactive && !o.ActiveInHierarchy())
        return true;
    const size_t nc = o.ComponentCount();
    // The count taken beforehand keeps out components that fn appends during this loop, and the
    // second test stops in time if the list shrinks.
    for (size_t i = 0; i < nc && i < o.ComponentCount(); ++i)
        if (!fn(o.ComponentAt(i)))
            return false;
    const size_t nk = o.ChildCount();
    for (size_t i = 0; i < nk && i < o.ChildCount(); ++i)
        if (!Visit(*o.Child(i), includeInactive, fn))
            return false;
    return true;
}
}  // namespace

void SceneObject::VisitSubtree(bool includeInactive,
                               const std::function<bool(Component*)>& fn) const {
    Visit(*this, includeInactive, fn);
}

void SceneObject::Destroy() {
    if (_destroying || _destroyed)
        return;
    // Set only on this object; IsDestroying finds it for descendants by walking up. It also keeps
    // a second call from queueing the object again.
    _destroying = true;
    SceneManager::Instance().QueueDestroy(this);
}

bool SceneObject::IsDestroying() const {
    for (const SceneObject* o = this; o; o = o->_parent)
        if (o->_destroying)
            return true;
    return false;
}

void SceneObject::MarkDestroyedRecursive() {
    _destroyed = true;
    for (auto& c : _children)
        c->MarkDestroyedRecursive();
}

void SceneObject::RunDestroyHooks() {
    for (size_t i = 0; i < _components.size(); ++i)
        _components[i]->RunDestroy();
    for (size_t i = 0; i < _children.size(); ++i)
        _children[i]->RunDestroyHooks();
}

// Expires the tokens of the whole subtree without freeing anything, so holders of a token see
// these objects as dead while the memory still exists.
void SceneObject::KillRecursive() {
    _life->alive = false;
    for (auto& c : _components)
        c->_life->alive = false;
    for (auto& c : _children)
        c->KillRecursive();
}

void SceneObject::DontDestroyOnLoad() {
    SceneObject* root = Root();
    Scene& persistent = SceneManager::Instance().PersistentScene();
    if (root->_scene == &persistent)
        return;
    std::unique_ptr<SceneObject> owned = root->DetachFromOwner();
    if (!owned)
        throw std::logic_error("DontDestroyOnLoad on an object nobody owns");
    // With the parent already null, this makes the root detached again, the state in which Create
    // also hands objects to AddRoot.
    root->_scene = nullptr;
    persistent.AddRoot(std::move(owned));
}

}  // namespace scene
