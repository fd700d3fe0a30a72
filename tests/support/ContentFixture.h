/*
 * Builds a content directory step by step and keeps its catalogue in line with it. AddMeta and
 * AddList make the JSON and pass it to AddSettings, which writes the asset file and hands an entry
 * to AddEntry; that rewrites catalog.json and points SettingsAssets at the directory again. The
 * directory setting is global, so use one fixture at a time.
 */
#pragma once
// A small content directory written by the test: a catalogue with settings assets for
// preset metadata and the preset list.

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "settings/SettingsAssets.h"
#include "support/TempDir.h"

namespace testsupport {

class ContentFixture {
  public:
    ContentFixture() { settings::SettingsAssets::SetContentDir(_dir.Path()); }
    // Runs before _dir is destroyed, so SettingsAssets is never left pointing at a removed
    // directory.
    ~ContentFixture() { settings::SettingsAssets::SetContentDir({}); }

    // Adds a PresetMeta asset under "<label>/meta" (or an explicit key).
    void AddMeta(const std::string& label, const std::string& name, int bpm, std::string key = "") {
        if (key.empty())
            key = label + "/meta";
        // Cover and PadGrid are only names such as "house/cover"; no such assets are written.
        nlohmann::json meta = {{"Label", label},
                               {"PresetName", name},
                               {"Cover", label + "/cover"},
                               {"PadGrid", label + "/grid"},
                               {"Bpm", bpm}};
        // With label "house" and no key, the file is presets/house/meta.json.
        AddSettings(key, "presets/" + key + ".json", meta.dump(2));
    }
    void AddList(const std::vector<std::string>& keys) {
        AddSettings("PresetMetaList", "PresetMetaList.json",
                    nlohmann::json({{"presets", keys}}).dump());
    }
    void AddSettings(const std::string& key, const std::string& location, const std::string& text) {
        // The file is written before its entry, so the catalogue does not list it too early.
        Write(location, text);
        AddEntry({{"key", key},
                  {"kind", "settings"},
                  {"labels", nlohmann::json::array()},
                  {"location", location},
                  {"size", text.size()},
                  {"sha256", ""}});
    }
    // Takes the entry as it is and writes no asset file, which lets a test add a faulty one.
    void AddEntry(nlohmann::json entry) {
        _assets.push_back(std::move(entry));
        Write("catalog.json", nlohmann::json({{"version", 1}, {"assets", _assets}}).dump(2));
        // Setting the same path again drops the caches, so the next load sees the new catalogue.
        settings::SettingsAssets::SetContentDir(_dir.Path());
    }
    void Write(const std::string& relative, const std::string& text) {
        auto p = _dir / relative;
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on file before
        // anything reads it.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    }
    const std::filesystem::path& Path() const { return _dir.Path(); }

  private:
    TempDir _dir;
    nlohmann::json _assets = nlohmann::json::array();
};

}  // namespace testsupport
