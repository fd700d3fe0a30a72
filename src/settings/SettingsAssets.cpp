/*
 * Finds a settings asset by key, first in the content directory's catalogue and then in the
 * imported kits, and caches the parsed presets and preset lists. One process-wide State holds both
 * directories, their catalogues and the caches; the catalogues are read lazily, and the setters
 * only drop what has become stale. LoadPresetMetaList() builds on LoadPresetMeta(), which builds
 * on LoadSettingsJson(), so a list shares its entries with the meta cache. A faulty shipped preset
 * fails the whole list, while a faulty kit is merely left out.
 */
#include "settings/SettingsAssets.h"

#include <map>
#include <string>
#include <vector>

#include "content/Addressables.h"
#include "content/KitCatalogs.h"
#include "core/Log.h"
#include "core/QuoteText.h"
#include "os/DataDir.h"
#include "settings/SettingsError.h"
#include "settings/SettingsJson.h"

namespace settings {
namespace {

// The two flags tell "not read yet" from "read and empty"; without haveKits, an empty kits folder
// would be scanned on each lookup.
struct State {
    std::filesystem::path contentDir;
    bool haveCatalog = false;
    nlohmann::json catalog;
    std::map<std::string, PresetMetaPtr> metas;
    std::map<std::string, std::shared_ptr<const PresetMetaList>> lists;
    std::filesystem::path kitsDir;
    bool haveKits = false;
    std::vector<content::KitCatalog> kits;
};

// Never freed, so it outlives static destruction.
State& S() {
    static State* s = new State();
    return *s;
}

// Parses into a local and stores it only once "assets" has proved to be an array. A failed read
// therefore leaves haveCatalog false, and the next call reads the file again.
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
    // A ".." part is refused wherever it stands, even in "a/../b", which would stay inside.
    for (const auto& part : p) {
        if (part == "..")
            return false;
    }
    return true;
}

const std::vector<content::KitCatalog>& Kits() {
    auto& s = S();
    if (!s.haveKits) {
        // With no kits folder set, the empty result is still marked as read.
        s.kits = s.kitsDir.empty() ? std::vector<content::KitCatalog>{}
                                   : content::KitCatalogs::Load(s.kitsDir);
        s.haveKits = true;
    }
    return s.kits;
}

}  // namespace

void SettingsAssets::SetKitsDir(const std::filesystem::path& dir) {
    auto& s = S();
    s.kitsDir = dir;
    ForgetKits();
}

// The lists must go along with the kits because they hold the kits' presets. Pointers already
// handed out stay valid, since they share ownership, but they show the old data.
void SettingsAssets::ForgetKits() {
    auto& s = S();
    s.haveKits = false;
    s.kits.clear();
    s.lists.clear();
    // A deleted kit's meta must not outlive it; a re-imported one must be read afresh.
    s.metas.clear();
}

// The kits stay loaded, as they don't depend on this directory; the metas and lists do, even those
// that came from kits, because the content catalogue is searched first.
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
    // The default is worked out on each call and not stored, so an empty contentDir keeps meaning
    // "next to the binary".
    if (s.contentDir.empty())
        return os::ExecutableDir() / "content";
    return s.contentDir;
}

// The content catalogue wins over a kit that uses the same key, and among kits the first match
// wins. A matching entry of the wrong kind or with a bad location throws; the search does not move
// on to another. `file` may be null.
nlohmann::json SettingsAssets::LoadSettingsJson(const std::string& key,
                                                std::filesystem::path* file) {
    const auto& catalog = Catalog();
    std::string catalogFile = (ContentDir() / "catalog.json").string();
    // Relies on Catalog() having checked that "assets" exists: operator[] on a const json does not
    // handle an absent key.
    const auto& assets = catalog["assets"];
    for (size_t i = 0; i < assets.size(); ++i) {
        const auto& entry = assets[i];
        // Entries that are no objects or have no key are skipped, so they don't block the lookup
        // of other assets.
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
    // An imported kit's own settings (its meta), read from its folder and checked against
    // its catalogue like the content directory's.
    for (const auto& kit : Kits()) {
        if (!kit.catalog.Find(key))
            continue;
        std::filesystem::path path = kit.dir / kit.catalog.Find(key)->location;
        // Whatever the kit reader throws becomes a SettingsError, so callers have a single type to
        // catch.
        try {
            nlohmann::json json =
                content::Addressables::ReadSettingsAsset(kit.catalog, kit.dir.string(), key);
            if (file)
                *file = path;
            return json;
        } catch (const std::exception& e) {
            throw SettingsError(e.what());
        }
    }
    throw SettingsError(catalogFile + ": no settings asset with key \"" + key + "\"");
}

// A preset is cached only after it was read and checked in full, so a failure is tried again on
// the next call.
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

// The list is stored under its key at the very end; a throw for a shipped preset leaves nothing
// half built in the cache.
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
        // Maps each label to the index that first used it. If presets[0] and presets[2] share a
        // label, the insertion fails at i = 2 with it->second = 0, and the error names both.
        auto [it, added] = firstWithLabel.emplace(meta->Label, i);
        if (!added)
            in.Fail("presets[" + std::to_string(i) + "]",
                    "preset " + core::QuoteText(keys[i]) + " has the label " +
                        core::QuoteText(meta->Label) + " of preset " +
                        core::QuoteText(keys[it->second]) + " (presets[" +
                        std::to_string(it->second) + "]); every preset needs a label of its own");
        list->presets.push_back(std::move(meta));
    }
    // The imported kits follow the shipped ones, in name order. One that cannot be read
    // is left out (and logged): the shipped kits stay playable.
    for (const auto& kit : Kits()) {
        const std::string metaKey = kit.label + "/meta";
        try {
            PresetMetaPtr meta = LoadPresetMeta(metaKey);
            // The kit was looked up by its folder's label, so a meta claiming another label would
            // put the preset under a name that doesn't match its content.
            if (meta->Label != kit.label)
                throw SettingsError(kit.dir.string() + "/meta.json: the label " +
                                    core::QuoteText(meta->Label) + " is not the folder's " +
                                    core::QuoteText(kit.label));
            // Shipped labels are already in the map, so a shipped preset keeps its label and the
            // kit that repeats it is dropped.
            if (!firstWithLabel.emplace(meta->Label, list->presets.size()).second)
                throw SettingsError("the label " + core::QuoteText(meta->Label) +
                                    " is a shipped preset's");
            list->presets.push_back(std::move(meta));
        } catch (const std::exception& e) {
            core::Log::Errorf("imported kit {} left out of the presets: {}", kit.dir.string(),
                              e.what());
        }
    }
    // Cached even when kits were left out: a repaired kit appears only after ForgetKits(),
    // SetKitsDir() or SetContentDir() has cleared the lists.
    s.lists[key] = list;
    return list;
}

}  // namespace settings
