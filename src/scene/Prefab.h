#pragma once
// Prefab: a parsed scene/prefab file (see docs/scene-format.md), ready to be built into
// objects any number of times. Prefabs are named by file or by key: Find looks, in order,
// relative to the including file's directory, in the prefab search directories (both
// with and without ".json" appended), then asks the resolver the app installs (the
// content layer resolves addressable keys such as "house/grid").

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace scene {

class Prefab {
  public:
    // name: the file name used in error messages; baseDir: where nested prefab files
    // named relatively are looked up.
    Prefab(nlohmann::json json, std::string name, std::filesystem::path baseDir = {});

    // Reads and parses a file; throws LoadError (naming the file) when it cannot.
    static std::shared_ptr<const Prefab> FromFile(const std::filesystem::path& file);
    // Parses text; throws LoadError naming `name`.
    static std::shared_ptr<const Prefab> FromText(const std::string& text, std::string name,
                                                  std::filesystem::path baseDir = {});
    // Finds a prefab by file or key (see above); throws LoadError when nothing has it.
    static std::shared_ptr<const Prefab> Find(const std::string& fileOrKey,
                                              const std::filesystem::path& fromDir = {});

    using Resolver = std::function<std::shared_ptr<const Prefab>(const std::string& key)>;
    // Returns null for keys it does not know; may throw LoadError.
    static void SetResolver(Resolver resolver);
    static void SetSearchPaths(std::vector<std::filesystem::path> dirs);
    static void AddSearchPath(const std::filesystem::path& dir);
    static const std::vector<std::filesystem::path>& SearchPaths();

    const nlohmann::json& Json() const { return _json; }
    const std::string& Name() const { return _name; }
    const std::filesystem::path& BaseDir() const { return _baseDir; }

  private:
    nlohmann::json _json;
    std::string _name;
    std::filesystem::path _baseDir;
};

}  // namespace scene
