#pragma once
// SceneManager: the scenes of the process and the per-frame entry point. It knows scene
// files by name, opens one at a time as the active scene (replacing the previous one),
// keeps the objects marked DontDestroyOnLoad in a scene of their own, and runs the
// components: the app's frame loop calls UpdateAll() once per frame.
//
// Main thread only. Tests call ResetForTests() to start from an empty scene.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Event.h"
#include "core/Task.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

namespace scene {

class Component;

class SceneManager {
  public:
    static SceneManager& Instance();

    // Scene files: a name registered explicitly, else "<dir>/<Name>.json" in the first
    // search directory that has it.
    void AddSearchPath(const std::filesystem::path& dir);
    void SetSearchPaths(std::vector<std::filesystem::path> dirs);
    const std::vector<std::filesystem::path>& SearchPaths() const { return _searchPaths; }
    void RegisterSceneFile(const std::string& name, const std::filesystem::path& file);
    // A scene built by code instead of a file: the builder adds roots to the new scene
    // (it runs while the scene is not yet loaded, so hooks run after it returns).
    void RegisterSceneBuilder(const std::string& name, std::function<void(Scene&)> builder);
    bool HasScene(const std::string& name) const;

    // Replaces the active scene now: the new scene is built completely first (a LoadError
    // or an unknown name throws and leaves the current scene as it is), then the old
    // scene's objects are destroyed (OnDisable, OnDestroy), then the new one's objects
    // become live (Awake, OnEnable). Start runs at the next UpdateAll.
    void OpenScene(const std::string& name);
    // The same, done at the next dispatcher drain (so the calling frame finishes first).
    // The task completes once the new scene's objects are awake and active; it fails with
    // the load error (or std::invalid_argument for an unknown name), leaving the current
    // scene as it is. Start runs at the next UpdateAll.
    core::Task<void> OpenSceneAsync(std::string name);

    Scene& ActiveScene() { return *_active; }
    // The scene of the objects that survive scene changes.
    Scene& PersistentScene() { return *_persistent; }
    // Raised with the scene's name after OpenScene / OpenSceneAsync made it active.
    core::Event<const std::string&>& SceneOpened() { return _sceneOpened; }

    // Every live (enabled, active in hierarchy) component of type T in the loaded scenes:
    // the active scene first, then the persistent scene, each in hierarchy order.
    template <class T>
    std::vector<T*> FindActiveComponents() const {
        std::vector<T*> out;
        for (Scene* s : {_active.get(), _persistent.get()})
            for (size_t i = 0; i < s->RootCount(); ++i)
                s->Root(i)->VisitSubtree(false, [&](Component* c) {
                    if (auto* t = dynamic_cast<T*>(c); t && c->IsActiveAndEnabled())
                        out.push_back(t);
                    return true;
                });
        return out;
    }
    // "Root/Child/..." in the active scene, then the persistent scene.
    SceneObject* FindObject(const std::string& path) const;

    // One frame of the components: pending Start calls, Update, LateUpdate, then the
    // destruction requested during the frame. Components are visited in hierarchy
    // order, the active scene first.
    void UpdateAll();
    // Only the end-of-frame destruction step.
    void ProcessDestroyQueue();
    int64_t FrameCount() const { return _frames; }
    bool InUpdate() const { return _updateDepth > 0; }

    // Calls OnApplicationQuit on every live component.
    void NotifyApplicationQuit();
    // Destroys every scene's objects (active and persistent), hooks included.
    void Shutdown();
    // Empty active scene named "Untitled", no registrations, nothing pending.
    void ResetForTests();

  private:
    friend class SceneObject;
    friend class Component;

    SceneManager();
    void QueueDestroy(SceneObject* object);
    void QueueDestroy(Component* component);
    std::unique_ptr<Scene> BuildScene(const std::string& name);
    void SwitchTo(std::unique_ptr<Scene> next);
    std::filesystem::path ResolveSceneFile(const std::string& name) const;
    void Bury(std::unique_ptr<SceneObject> object);
    void FlushGraveyard();
    // Runs the teardown of a whole scene: OnDisable, OnDestroy, then burial.
    void TearDown(Scene& scene);
    void CollectLive(std::vector<std::pair<Component*, std::shared_ptr<LifeToken>>>& out) const;

    std::unique_ptr<Scene> _active;
    std::unique_ptr<Scene> _persistent;
    std::vector<std::filesystem::path> _searchPaths;
    std::map<std::string, std::filesystem::path> _files;
    std::map<std::string, std::function<void(Scene&)>> _builders;
    std::vector<Ref<SceneObject>> _destroyObjects;
    std::vector<Ref<Component>> _destroyComponents;
    std::vector<std::pair<Component*, std::shared_ptr<LifeToken>>> _scratch;
    core::Event<const std::string&> _sceneOpened;
    int64_t _frames = 0;
    int _updateDepth = 0;
    int _hookDepth = 0;
    // Objects already destroyed (hooks run, references dead) but not yet freed: they are
    // freed once no hook is running, so loops over them never see freed memory.
    std::vector<std::unique_ptr<SceneObject>> _graveyard;
};

}  // namespace scene
