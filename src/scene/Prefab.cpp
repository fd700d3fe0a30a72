/*
 * Turns a file, a text or a key into a shared, read-only Prefab. Find lists the possible files and
 * hands the first that exists to FromFile, which reads the bytes and leaves the parsing to
 * FromText; the resolver is asked only when no file matched. The search directories and the
 * resolver are shared by the whole process, so they have to be set before the first load that
 * needs them.
 */
#include "scene/Prefab.h"

#include <fstream>
#include <sstream>

#include "core/BoundedJson.h"
#include "scene/LoadError.h"

namespace scene {

namespace {
struct PrefabLookup {
    Prefab::Resolver resolver;
    std::vector<std::filesystem::path> dirs;
};
PrefabLookup& Lookup() {
    // Created on first use, so the setters work even when called during static initialisation.
    static PrefabLookup lookup;
    return lookup;
}
}  // namespace

Prefab::Prefab(nlohmann::json json, std::string name, std::filesystem::path baseDir)
    : _json(std::move(json)), _name(std::move(name)), _baseDir(std::move(baseDir)) {}

std::shared_ptr<const Prefab> Prefab::FromText(const std::string& text, std::string name,
                                               std::filesystem::path baseDir) {
    nlohmann::json json;
    try {
        json = core::ParseBoundedJson(text, name);
    } catch (const core::JsonTextError& e) {
        throw LoadError(name, "", e.Detail());
    }
    if (!json.is_object())
        throw LoadError(name, "", "expected an object at the top level");
    return std::make_shared<const Prefab>(std::move(json), std::move(name), std::move(baseDir));
}

std::shared_ptr<const Prefab> Prefab::FromFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw LoadError(file.string(), "", "cannot open file");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw LoadError(file.string(), "", "cannot read file");
    return FromText(text.str(), file.string(), file.parent_path());
}

std::shared_ptr<const Prefab> Prefab::Find(const std::string& fileOrKey,
                                           const std::filesystem::path& fromDir) {
    if (fileOrKey.empty())
        throw LoadError("(prefab)", "", "empty prefab name");
    std::vector<std::filesystem::path> candidates;
    auto addAll = [&](const std::filesystem::path& dir) {
        // For "grid" in directory "ui" this tries ui/grid, then ui/grid.json.
        candidates.push_back(dir / fileOrKey);
        candidates.push_back(dir / (fileOrKey + ".json"));
    };
    if (!fromDir.empty())
        addAll(fromDir);
    for (const auto& dir : Lookup().dirs)
        addAll(dir);
    for (const auto& c : candidates) {
        // With an error_code, a path that cannot be queried counts as no match instead of
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(c, ec))
            return FromFile(c);
    }
    if (Lookup().resolver)
        if (auto found = Lookup().resolver(fileOrKey))
            return found;
    throw LoadError(fileOrKey, "", "prefab not found (no such file or asset key)");
}

void Prefab::SetResolver(Resolver resolver) {
    Lookup().resolver = std::move(resolver);
}

void Prefab::SetSearchPaths(std::vector<std::filesystem::path> dirs) {
    Lookup().dirs = std::move(dirs);
}

void Prefab::AddSearchPath(const std::filesystem::path& dir) {
    Lookup().dirs.push_back(dir);
}

const std::vector<std::filesystem::path>& Prefab::SearchPaths() {
    return Lookup().dirs;
}

}  // namespace scene
