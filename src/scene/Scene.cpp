/*
 * Owns the root objects of one scene and triggers their activation. AddRoot and SetLoaded record
 * the new state first and then call RefreshActivation, while the lookups scan the roots in order
 * and return pointers the scene still owns.
 */
#include "scene/Scene.h"

#include <stdexcept>

#include "scene/SceneManager.h"
#include "scene/SceneObject.h"

namespace scene {

Scene::Scene(std::string name) : _name(std::move(name)) {}

Scene::~Scene() = default;

SceneObject* Scene::Root(size_t index) const {
    return index < _roots.size() ? _roots[index].get() : nullptr;
}

std::vector<SceneObject*> Scene::Roots() const {
    std::vector<SceneObject*> out;
    out.reserve(_roots.size());
    for (auto& r : _roots)
        out.push_back(r.get());
    return out;
}

SceneObject* Scene::FindRoot(const std::string& name) const {
    for (auto& r : _roots)
        if (r->Name() == name)
            return r.get();
    return nullptr;
}

SceneObject* Scene::FindObject(const std::string& path) const {
    const size_t slash = path.find('/');
    // "Canvas/Menu/Ok" looks up the root "Canvas" and then "Menu/Ok" below it; without a slash the
    // whole path is the root's name.
    SceneObject* root = FindRoot(path.substr(0, slash));
    if (!root || slash == std::string::npos)
        return root;
    return root->Find(std::string_view(path).substr(slash + 1));
}

SceneObject* Scene::AddRoot(std::unique_ptr<SceneObject> object) {
    if (!object)
        return nullptr;
    SceneObject* raw = object.get();
    if (raw->_parent || raw->_scene)
        throw std::logic_error("AddRoot needs a detached object");
    raw->SetSceneRecursive(this);
    _roots.push_back(std::move(object));
    raw->RefreshActivation();
    return raw;
}

void Scene::SetLoaded(bool loaded) {
    if (_loaded == loaded)
        return;
    _loaded = loaded;
    // Indexed, with the size read again each round, because activation can run hooks that add
    // roots and reallocate the vector.
    for (size_t i = 0; i < _roots.size(); ++i)
        _roots[i]->RefreshActivation();
}

}  // namespace scene
