#pragma once
// Resolves settings assets by key through the content directory's catalogue
// (catalog.json) and the imported kits' catalogues: PresetMeta assets ("house/meta") and
// the PresetMetaList. Assets are read once per content directory and shared. Main thread.

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "settings/PresetMeta.h"
#include "settings/PresetMetaList.h"

namespace settings {

class SettingsAssets {
  public:
    // The content directory (default: <executable dir>/content). Setting it forgets every
    // asset read so far.
    static void SetContentDir(const std::filesystem::path& dir);
    static std::filesystem::path ContentDir();
    // The folder of imported kits (content::KitCatalogs), whose presets follow the shipped
    // ones in every PresetMetaList. Empty (the default): none. Forgets the kits read.
    static void SetKitsDir(const std::filesystem::path& dir);
    // After a kit was imported or deleted: the kits and the lists are read again.
    static void ForgetKits();

    // Throw SettingsError naming the file and the field when the catalogue or the asset is
    // missing or malformed.
    static PresetMetaPtr LoadPresetMeta(const std::string& key);
    static std::shared_ptr<const PresetMetaList> LoadPresetMetaList(const std::string& key);

    // The parsed JSON of a settings asset, and the file it came from.
    static nlohmann::json LoadSettingsJson(const std::string& key, std::filesystem::path* file);
};

}  // namespace settings
