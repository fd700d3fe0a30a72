// Settings assets: GlobalSettings.json (with its consent configuration) and a preset's
// PresetMeta, read from a file as the app reads them. The first byte picks the asset;
// SettingsError for anything wrong.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "OpenFaults.h"
#include "settings/GlobalSettings.h"
#include "settings/PresetMeta.h"
#include "settings/SettingsError.h"
#include "settings/SettingsJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static fuzz::InputFile file(".json");
    const std::string& path = file.Write(data + 1, size - 1);
    fuzz::WithOpenFaults([&] {
        try {
            if (data[0] % 2 == 0) {
                settings::GlobalSettings::Load(path);
            } else {
                settings::PresetMeta::FromJson(settings::SettingsJson::ParseFile(path), path);
            }
        } catch (const settings::SettingsError&) {
        }
    });
    return 0;
}
