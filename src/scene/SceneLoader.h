#pragma once
// SceneLoader: builds object trees from scene/prefab JSON (format in
// docs/scene-format.md). A tree is built detached: objects, components and fields first,
// then references by path, listener lists and nested prefab overrides; only a complete
// tree is attached, so a LoadError (naming the file and the bad item's path) leaves
// nothing behind. Awake / OnEnable run when the tree is attached to a loaded scene.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "scene/Prefab.h"
#include "scene/SceneObject.h"

namespace scene {

class SceneLoader {
  public:
    // The complete detached tree of a prefab; throws LoadError.
    static std::unique_ptr<SceneObject> Build(const Prefab& prefab);

    // Builds the prefab and attaches it as the last child of parent (or as a root of the
    // active scene when parent is null). worldPositionStays=false keeps the rect values
    // as authored (relative to the new parent). Throws LoadError.
    static SceneObject* Instantiate(const Prefab& prefab, SceneObject* parent,
                                    bool worldPositionStays = false);
    static SceneObject* Instantiate(const std::string& fileOrKey, SceneObject* parent,
                                    bool worldPositionStays = false);
    static SceneObject* Instantiate(const nlohmann::json& prefabJson, SceneObject* parent,
                                    bool worldPositionStays = false);
};

// Shorthands.
inline SceneObject* Instantiate(const Prefab& prefab, SceneObject* parent,
                                bool worldPositionStays = false) {
    return SceneLoader::Instantiate(prefab, parent, worldPositionStays);
}
inline SceneObject* Instantiate(const std::string& fileOrKey, SceneObject* parent,
                                bool worldPositionStays = false) {
    return SceneLoader::Instantiate(fileOrKey, parent, worldPositionStays);
}

}  // namespace scene
