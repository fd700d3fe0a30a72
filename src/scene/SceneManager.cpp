/*
 * Owns the active and the persistent scene, swaps the active one by name, and runs each frame's
 * component calls and destruction. A scene is built detached before the current one is touched, so
 * a failed build changes nothing. Destruction has two phases: hooks run and references die first,
 * then the memory waits in _graveyard until _hookDepth and _updateDepth are both zero. Loops that
 * call component code walk a snapshot paired with life tokens, because that code may destroy what
 * comes next.
 */
#include "scene/SceneManager.h"

#include <stdexcept>

#include "core/Dispatcher.h"
#include "core/QuoteText.h"
#include "scene/AssetRef.h"
#include "scene/Component.h"
#include "scene/Prefab.h"
#include "scene/SceneLoader.h"

namespace scene {

SceneManager& SceneManager::Instance() {
    static SceneManager instance;
    return instance;
}

SceneManager::SceneManager()
    : _active(std::make_unique<Scene>("Untitled")),
      _persistent(std::make_unique<Scene>("DontDestroyOnLoad")) {
    // Both start out loaded, so objects can be live before any scene is opened.
    _active->SetLoaded(true);
    _persistent->SetLoaded(true);
}

void SceneManager::AddSearchPath(const std::filesystem::path& dir) {
    _searchPaths.push_back(dir);
}

void SceneManager::SetSearchPaths(std::vector<std::filesystem::path> dirs) {
    _searchPaths = std::move(dirs);
}

void SceneManager::RegisterSceneFile(const std::string& name, const std::filesystem::path& file) {
    // Each name sits in only one of the two maps; the latest registration wins.
    _builders.erase(name);
    _files[name] = file;
}

void SceneManager::RegisterSceneBuilder(const std::string& name,
                                        std::function<void(Scene&)> builder) {
    _files.erase(name);
    _builders[name] = std::move(builder);
}

std::filesystem::path SceneManager::ResolveSceneFile(const std::string& name) const {
    // A registered path is returned without checking the disk, so HasScene can be true for a file
    // that fails to load later.
    if (auto it = _files.find(name); it != _files.end())
        return it->second;
    // Scene names are plain names, never paths.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." ||
        name == "..")
        return {};
    for (const auto& dir : _searchPaths) {
        // The error_code overload turns an unreadable directory into "not found" instead of an
        // exception. With search paths a and b, "Menu" gives b/Menu.json if a has no such file.
        std::error_code ec;
        auto candidate = dir / (name + ".json");
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    }
    return {};
}

bool SceneManager::HasScene(const std::string& name) const {
    return _builders.count(name) || !ResolveSceneFile(name).empty();
}

std::unique_ptr<Scene> SceneManager::BuildScene(const std::string& name) {
    auto next = std::make_unique<Scene>(name);
    if (auto it = _builders.find(name); it != _builders.end()) {
        it->second(*next);
        return next;
    }
    const auto file = ResolveSceneFile(name);
    if (file.empty())
        throw std::invalid_argument("unknown scene " + core::QuoteText(name));
    auto prefab = Prefab::FromFile(file);
    next->AddRoot(SceneLoader::Build(*prefab));
    return next;
}

void SceneManager::OpenScene(const std::string& name) {
    auto next = BuildScene(name);
    SwitchTo(std::move(next));
}

// The name is taken by value because the coroutine uses it after the caller's string may be gone.
core::Task<void> SceneManager::OpenSceneAsync(std::string name) {
    // Yield to the next drain so the caller's frame finishes first; then read, build and
    // switch on the main thread (scene files are small, and this keeps the order of
    // events the same in real and virtual time).
    core::TaskSource<void> tick;
    core::Dispatcher::Instance().Post([tick] { tick.SetResult(); });
    co_await tick.GetTask();
    SwitchTo(BuildScene(name));
}

void SceneManager::TearDown(Scene& scene) {
    // Deactivate everything (OnDisable in hierarchy order), then OnDestroy, then bury.
    for (size_t i = 0; i < scene._roots.size(); ++i)
        scene._roots[i]->MarkDestroyedRecursive();
    scene.SetLoaded(false);
    // The size is read again on each pass, so roots appended by a hook are reached too.
    for (size_t i = 0; i < scene._roots.size(); ++i)
        scene._roots[i]->RunDestroyHooks();
    // Hooks may have created more roots; they go too.
    while (!scene._roots.empty()) {
        // Ownership leaves the list before any hook runs, so a hook that changes _roots cannot
        // free this root.
        std::unique_ptr<SceneObject> root = std::move(scene._roots.front());
        scene._roots.erase(scene._roots.begin());
        root->MarkDestroyedRecursive();
        root->RefreshActivation();
        root->RunDestroyHooks();
        root->KillRecursive();
        root->_scene = nullptr;
        Bury(std::move(root));
    }
}

// The new scene is already _active while the old one's hooks run, but it is marked loaded only
// after they finish, so old teardown comes before new activation.
void SceneManager::SwitchTo(std::unique_ptr<Scene> next) {
    std::unique_ptr<Scene> old = std::move(_active);
    _active = std::move(next);
    TearDown(*old);
    _active->SetLoaded(true);
    FlushGraveyard();
    // Copied because a handler may open another scene, which would free the one holding this name.
    const std::string name = _active->Name();
    _sceneOpened.Raise(name);
}

SceneObject* SceneManager::FindObject(const std::string& path) const {
    if (SceneObject* o = _active->FindObject(path))
        return o;
    return _persistent->FindObject(path);
}

// Takes a snapshot in visiting order. The shared token outlives its component, so callers can test
// alive without touching a freed pointer.
void SceneManager::CollectLive(
    std::vector<std::pair<Component*, std::shared_ptr<LifeToken>>>& out) const {
    out.clear();
    for (Scene* s : {_active.get(), _persistent.get()})
        for (size_t i = 0; i < s->RootCount(); ++i)
            s->Root(i)->VisitSubtree(false, [&](Component* c) {
                if (c->IsActiveAndEnabled())
                    out.emplace_back(c, c->Life());
                return true;
            });
}

void SceneManager::UpdateAll() {
    // Components created during this frame are not in the snapshot and first run in the next one.
    ++_frames;
    ++_updateDepth;
    std::vector<std::pair<Component*, std::shared_ptr<LifeToken>>> live;
    live.swap(_scratch);  // reuse the buffer; a nested UpdateAll gets a fresh one
    CollectLive(live);
    for (auto& [c, life] : live)
        if (life->alive && !c->IsStarted())
            c->RunStart();
    for (auto& [c, life] : live)
        if (life->alive)
            c->RunUpdate();
    for (auto& [c, life] : live)
        if (life->alive)
            c->RunLateUpdate();
    live.clear();
    _scratch.swap(live);
    // Lowered before the queue is processed, otherwise the flush at its end would be skipped. In a
    // nested call the depth is still 1 here, so freeing waits for the outer frame.
    --_updateDepth;
    ProcessDestroyQueue();
}

void SceneManager::QueueDestroy(SceneObject* object) {
    // Kept as a Ref, not a raw pointer, so an object that dies before the queue runs is skipped.
    _destroyObjects.emplace_back(object);
}

void SceneManager::QueueDestroy(Component* component) {
    _destroyComponents.emplace_back(component);
}

void SceneManager::ProcessDestroyQueue() {
    // Hooks may queue more work of either kind, so this repeats until both lists are empty. Each
    // batch is moved to a local first, which keeps the iteration valid while hooks append.
    while (!_destroyObjects.empty() || !_destroyComponents.empty()) {
        auto objects = std::move(_destroyObjects);
        _destroyObjects.clear();
        for (auto& ref : objects) {
            SceneObject* o = ref.Get();
            // An object queued twice is handled once: the second entry is null or already marked.
            if (!o || o->_destroyed)
                continue;
            o->MarkDestroyedRecursive();
            o->RefreshActivation();
            o->RunDestroyHooks();
            o->KillRecursive();
            std::unique_ptr<SceneObject> owned = o->DetachFromOwner();
            o->_parent = nullptr;
            o->_scene = nullptr;
            if (owned)
                Bury(std::move(owned));
        }
        auto components = std::move(_destroyComponents);
        _destroyComponents.clear();
        for (auto& ref : components) {
            Component* c = ref.Get();
            if (!c)
                continue;
            // The hook runs while the component still counts as alive; the token flips afterwards,
            // so later phases of a running UpdateAll skip it.
            c->RunDestroy();
            c->_life->alive = false;
            SceneObject* o = c->_object;
            if (!o)
                continue;
            for (size_t i = 0; i < o->_components.size(); ++i) {
                if (o->_components[i].get() == c) {
                    // Freed with the graveyard so a running loop never sees it go.
                    auto holder = SceneObject::CreateDetached("(destroyed component)");
                    // Moving first leaves a null slot, so the erase below frees nothing.
                    holder->_components.push_back(std::move(o->_components[i]));
                    o->_components.erase(o->_components.begin() + static_cast<long>(i));
                    holder->_destroyed = true;
                    holder->_life->alive = false;
                    Bury(std::move(holder));
                    break;
                }
            }
        }
    }
    FlushGraveyard();
}

void SceneManager::Bury(std::unique_ptr<SceneObject> object) {
    _graveyard.push_back(std::move(object));
}

void SceneManager::FlushGraveyard() {
    if (_hookDepth > 0 || _updateDepth > 0)
        return;
    while (!_graveyard.empty()) {
        // Moved out first so that a destructor calling Bury appends to _graveyard, not to the
        // vector being cleared.
        auto dead = std::move(_graveyard);
        _graveyard.clear();
        dead.clear();  // destructors may (wrongly) queue more; loop until empty
    }
}

void SceneManager::NotifyApplicationQuit() {
    std::vector<std::pair<Component*, std::shared_ptr<LifeToken>>> live;
    CollectLive(live);
    for (auto& [c, life] : live)
        if (life->alive)
            c->RunApplicationQuit();
}

void SceneManager::Shutdown() {
    ProcessDestroyQueue();
    auto active = std::move(_active);
    auto persistent = std::move(_persistent);
    // Fresh scenes are in place before teardown, so hooks that call ActiveScene or FindObject
    // still find a valid one.
    _active = std::make_unique<Scene>("Untitled");
    _persistent = std::make_unique<Scene>("DontDestroyOnLoad");
    TearDown(*active);
    TearDown(*persistent);
    _active->SetLoaded(true);
    _persistent->SetLoaded(true);
    // Drops destroy requests made by the teardown hooks.
    _destroyObjects.clear();
    _destroyComponents.clear();
    FlushGraveyard();
}

void SceneManager::ResetForTests() {
    Shutdown();
    // Shutdown skips its flush if a depth was left above zero, so the counters are reset and the
    // flush repeated. Registrations are cleared only after the hooks have run.
    _hookDepth = 0;
    _updateDepth = 0;
    FlushGraveyard();
    _searchPaths.clear();
    _files.clear();
    _builders.clear();
    _sceneOpened.Clear();
    _frames = 0;
    Prefab::SetSearchPaths({});
    Prefab::SetResolver(nullptr);
    AssetRef::SetResolver(nullptr);
}

}  // namespace scene
