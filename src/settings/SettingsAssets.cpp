#include "settings/SettingsAssets.h"

#include <map>
#include <string>
#include <vector>

#include "core/QuoteText.h"
#include "os/DataDir.h"
#include "settings/SettingsError.h"
#include "settings/SettingsJson.h"

namespace settings {
namespace {

struct State {
    std::filesystem::path contentDir;
    bool haveCatalog = false;
    nlohmann::json catalog;
    std::map<std::string, PresetMetaPtr> metas;
    std::map<std::string, std::shared_ptr<const PresetMetaList>> lists;
};

State& S() {
    static State* s = new State();
    return *s;
}

const nlohmann::json& Catalog() {
    auto& s = S();
    if (!s.haveCatalog) {
        auto file = SettingsAssets::ContentDir() / "catalog.json";
        nlohmann::json parsed = SettingsJson::ParseFile(file);
        SettingsJson root(parsed, file.string());
        root.Array("assets");
        s.catalog = std::move(parsed);
        s.haveCatalog = true;
    }
    return s.catalog;
}

// A catalogue location of a settings asset must stay inside the content directory.
bool IsLocalRelative(const std::filesystem::path& p) {
    if (p.empty() || p.is_absolute())
        return false;
    for (const auto& part : p) {
        if (part == "..")
            return false;
    }
    return true;
}

}  // namespace

void SettingsAssets::SetContentDir(const std::filesystem::path& dir) {
    auto& s = S();
    s.contentDir = dir;
    s.haveCatalog = false;
    s.catalog = nullptr;
    s.metas.clear();
    s.lists.clear();
}

std::filesystem::path SettingsAssets::ContentDir() {
    auto& s = S();
    if (s.contentDir.empty())
        return os::ExecutableDir() / "content";
    return s.contentDir;
}

nlohmann::json SettingsAssets::LoadSettingsJson(const std::string& key,
                                                std::filesystem::path* file) {
    const auto& catalog = Catalog();
    std::string catalogFile = (ContentDir() / "catalog.json").string();
    const auto& assets = catalog["assets"];
    for (size_t i = 0; i < assets.size(); ++i) {
        const auto& entry = assets[i];
        if (!entry.is_object() || !entry.contains("key") || entry["key"] != key)
            continue;
        SettingsJson in(entry, catalogFile, "assets[" + std::to_string(i) + "].");
        std::string kind = in.String("kind");
        if (kind != "settings")
            in.Fail("kind", "asset \"" + key + "\" is " + core::QuoteText(kind) + ", not settings");
        std::string location = in.String("location");
        if (!IsLocalRelative(location))
            in.Fail("location", "settings asset \"" + key + "\" must be a local relative path");
        std::filesystem::path path = ContentDir() / location;
        if (file)
            *file = path;
        return SettingsJson::ParseFile(path);
    }
    throw SettingsError(catalogFile + ": no settings asset with key \"" + key + "\"");
}

PresetMetaPtr SettingsAssets::LoadPresetMeta(const std::string& key) {
    auto& s = S();
    auto it = s.metas.find(key);
    if (it != s.metas.end())
        return it->second;
    std::filesystem::path file;
    nlohmann::json json = LoadSettingsJson(key, &file);
    auto meta = std::make_shared<const PresetMeta>(PresetMeta::FromJson(json, file.string()));
    s.metas[key] = meta;
    return meta;
}

std::shared_ptr<const PresetMetaList> SettingsAssets::LoadPresetMetaList(const std::string& key) {
    auto& s = S();
    auto it = s.lists.find(key);
    if (it != s.lists.end())
        return it->second;
    std::filesystem::path file;
    nlohmann::json json = LoadSettingsJson(key, &file);
    SettingsJson in(json, file.string());
    in.OnlyFields({"presets"});
    auto list = std::make_shared<PresetMetaList>();
    // A label is a preset's key (its content's addressable label, the stored last-loaded
    // preset, the Intent's lookup), so two presets with one label cannot both be reached.
    std::map<std::string, size_t> firstWithLabel;
    const std::vector<std::string> keys = in.StringArray("presets");
    for (size_t i = 0; i < keys.size(); ++i) {
        PresetMetaPtr meta = LoadPresetMeta(keys[i]);
        auto [it, added] = firstWithLabel.emplace(meta->Label, i);
        if (!added)
            in.Fail("presets[" + std::to_string(i) + "]",
                    "preset " + core::QuoteText(keys[i]) + " has the label " +
                        core::QuoteText(meta->Label) + " of preset " +
                        core::QuoteText(keys[it->second]) + " (presets[" +
                        std::to_string(it->second) + "]); every preset needs a label of its own");
        list->presets.push_back(std::move(meta));
    }
    s.lists[key] = list;
    return list;
}

}  // namespace settings
