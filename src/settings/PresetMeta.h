#pragma once
// A preset's catalogue entry: its label (the content label of all its assets), the name
// shown to the user, the keys of its cover image and pad grid, and its tempo.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace settings {

struct PresetMeta {
    std::string Label;
    std::string PresetName;
    std::string Cover;    // addressable key of the cover image
    std::string PadGrid;  // addressable key of the pad grid prefab
    int32_t Bpm = 0;

    // Reads a PresetMeta settings asset; throws SettingsError naming `source` and the field.
    static PresetMeta FromJson(const nlohmann::json& json, const std::string& source);
    bool operator==(const PresetMeta&) const = default;
};

using PresetMetaPtr = std::shared_ptr<const PresetMeta>;

}  // namespace settings
