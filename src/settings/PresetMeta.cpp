/*
 * Builds a catalogue entry from a settings object, with SettingsJson refusing unknown, missing or
 * wrongly typed fields.
 */
#include "settings/PresetMeta.h"

#include <nlohmann/json.hpp>

#include "settings/SettingsJson.h"

namespace settings {

PresetMeta PresetMeta::FromJson(const nlohmann::json& json, const std::string& source) {
    SettingsJson in(json, source);
    in.OnlyFields({"Label", "PresetName", "Cover", "PadGrid", "Bpm"});
    PresetMeta meta;
    meta.Label = in.String("Label");
    // Presets are looked up and told apart by label, so an empty one is refused here.
    if (meta.Label.empty())
        in.Fail("Label", "must not be empty");
    meta.PresetName = in.String("PresetName");
    meta.Cover = in.String("Cover");
    meta.PadGrid = in.String("PadGrid");
    meta.Bpm = in.Int32("Bpm", 1, 999);
    return meta;
}

}  // namespace settings
