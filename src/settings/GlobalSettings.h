#pragma once
// The app-wide settings asset, read once from the app's built-in resources
// (data/settings/GlobalSettings.json next to the binary, else the source tree's copy).
// Preset references are asset keys, resolved through SettingsAssets on use.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "settings/GDPRConfig.h"
#include "settings/PresetMeta.h"
#include "settings/PresetMetaList.h"
#include "settings/RgbaColor.h"

namespace settings {

class GlobalSettings {
  public:
    // The cached settings, loaded on first use. Throws SettingsError (naming the file and
    // the field) when the asset is missing or malformed.
    static const GlobalSettings& Instance();
    // Replaces the cached settings (tests, tools); null makes the next Instance() reload.
    static void SetInstance(std::shared_ptr<const GlobalSettings> settings);
    // The built-in file Instance() reads: data/settings next to the binary, else under
    // <exe dir>/../share/loopgrid (an installation), else in the source tree.
    static std::filesystem::path ResourceFile();

    static GlobalSettings Load(const std::filesystem::path& file);
    // What is wrong with a RecordsListDirectory value, or "" when it names a directory
    // inside the data directory (relative, no ".." part, not the data directory itself).
    static std::string RecordsListDirectoryProblem(const std::string& value);
    static GlobalSettings FromJson(const nlohmann::json& json, const std::string& source);

    std::string TempRecordFilename;
    std::string RecordsListDirectory;
    const settings::GDPRConfig& GetGDPRConfig() const { return _gdprConfig; }
    RgbaColor NormalColor;
    RgbaColor DisabledColor;
    RgbaColor WarningColor;
    // All presets in catalogue order, the default preset and the development preset.
    std::shared_ptr<const PresetMetaList> PresetsMetaList() const;
    PresetMetaPtr DefaultPreset() const;
    int64_t FirebaseInitTimeoutMs = 0;
    std::string ProdBannerId;
    std::string ProdInterstitialId;
    bool UseTestIds = false;
    std::string TestBannerId;
    std::string TestInterstitialId;
    int32_t FirstTimeInterstitialDelay = 0;
    int32_t InterstitialTimeBetween = 0;
    std::string PrivacyPolicyUrl;
    std::string CopyrightUrl;
    bool isDebug = false;
    PresetMetaPtr DebugPresetMeta() const;
    // Base address of remote preset content; empty means the content directory's remote/.
    std::string RemoteContentUrl;
    // Base address of the geo-IP lookup the consent service asks for the user's region
    // (GET <GeoIpUrl>/json); LOOPGRID_GEOIP_URL overrides it. Empty: no lookup can be made.
    std::string GeoIpUrl;

    // The asset keys behind PresetsMetaList(), DefaultPreset() and DebugPresetMeta().
    std::string PresetsMetaListKey;
    std::string DefaultPresetKey;
    std::string DebugPresetMetaKey;

    const std::string& BannerId() const { return UseTestIds ? TestBannerId : ProdBannerId; }
    const std::string& InterstitialId() const {
        return UseTestIds ? TestInterstitialId : ProdInterstitialId;
    }

    void SetGDPRConfig(settings::GDPRConfig config) { _gdprConfig = std::move(config); }

  private:
    settings::GDPRConfig _gdprConfig;
};

}  // namespace settings
