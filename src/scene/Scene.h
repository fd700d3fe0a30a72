#pragma once
// Scene: a named set of root objects. The SceneManager holds the active scene and the
// scene whose objects survive scene changes; a scene's objects go with it.

#include <memory>
#include <string>
#include <vector>

namespace scene {

class SceneObject;

class Scene {
  public:
    explicit Scene(std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return _name; }
    // A loaded scene's objects are live (lifecycle hooks run); a scene being built or torn
    // down is not loaded.
    bool IsLoaded() const { return _loaded; }

    size_t RootCount() const { return _roots.size(); }
    SceneObject* Root(size_t index) const;
    std::vector<SceneObject*> Roots() const;
    // The first root with this name.
    SceneObject* FindRoot(const std::string& name) const;
    // "Root/Child/..." from the roots; the first segment names a root.
    SceneObject* FindObject(const std::string& path) const;

    // Takes ownership of a detached object as the last root (activating it if loaded).
    SceneObject* AddRoot(std::unique_ptr<SceneObject> object);

  private:
    friend class SceneObject;
    friend class SceneManager;

    void SetLoaded(bool loaded);

    std::string _name;
    bool _loaded = false;
    std::vector<std::unique_ptr<SceneObject>> _roots;
};

}  // namespace scene
