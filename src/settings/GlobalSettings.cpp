/*
 * Finds, parses and checks the app-wide settings, then keeps one shared copy for the whole
 * process. Instance() runs ResourceFile(), Load() and FromJson() on first use, and SetInstance()
 * swaps or clears that copy. Presets are held only as keys; the accessors at the end pass them to
 * SettingsAssets on each call, so a bad preset key shows up there and not while the settings load.
 */
#include "settings/GlobalSettings.h"

#include <nlohmann/json.hpp>

#include "os/DataDir.h"
#include "settings/SettingsAssets.h"
#include "settings/SettingsError.h"
#include "settings/SettingsJson.h"

namespace settings {
namespace {

// The pointer is allocated once and never freed, so code running during static destruction can
// still use the settings.
std::shared_ptr<const GlobalSettings>& Cached() {
    static auto* cached = new std::shared_ptr<const GlobalSettings>();
    return *cached;
}

}  // namespace

std::filesystem::path GlobalSettings::ResourceFile() {
    const std::filesystem::path relative =
        std::filesystem::path("settings") / "GlobalSettings.json";
    // Next to the binary (build tree), then where an installation puts it
    // (<prefix>/share/loopgrid/data beside <prefix>/bin), then the source tree.
    const std::filesystem::path exeDir = os::ExecutableDir();
    // The error_code overload makes a directory that cannot be examined count as absent instead of
    // throwing. lexically_normal() then folds the "..", so /opt/x/bin/../share becomes
    // /opt/x/share.
    for (const auto& dataDir : {exeDir / "data", exeDir / ".." / "share" / "loopgrid" / "data"}) {
        std::error_code ec;
        if (std::filesystem::exists(dataDir / relative, ec))
            return (dataDir / relative).lexically_normal();
    }
    return std::filesystem::path(LOOPGRID_SOURCE_DATA_DIR) / relative;
}

// The cache is filled only after Load() succeeds: a throw leaves it empty and the next call tries
// again. There is no lock around the check and the assignment.
const GlobalSettings& GlobalSettings::Instance() {
    auto& cached = Cached();
    if (!cached)
        cached = std::make_shared<const GlobalSettings>(Load(ResourceFile()));
    return *cached;
}

// References obtained from Instance() earlier dangle once the replaced settings lose their last
// owner, so don't hold them across this call.
void GlobalSettings::SetInstance(std::shared_ptr<const GlobalSettings> settings) {
    Cached() = std::move(settings);
}

GlobalSettings GlobalSettings::Load(const std::filesystem::path& file) {
    return FromJson(SettingsJson::ParseFile(file), file.string());
}

// Judges the text alone, without touching the disk. "takes/live" passes; "a/../b" is refused
// although it would stay inside, because a ".." part is not resolved first.
std::string GlobalSettings::RecordsListDirectoryProblem(const std::string& value) {
    if (value.empty())
        return "must not be empty";
    // has_root_path() also catches a Windows path such as "C:takes", which has a drive but is not
    // absolute.
    const std::filesystem::path path(value);
    if (value.find('\0') != std::string::npos || path.is_absolute() || path.has_root_path())
        return "must be a directory inside the data directory, not an absolute path";
    // Becomes true once a part really names something. "./" splits into "." and an empty part, so
    // it stays false and the value is refused as the data directory itself.
    bool names = false;
    for (const auto& part : path) {
        if (part == "..")
            return "must be a directory inside the data directory (no \"..\")";
        names = names || !(part.empty() || part == ".");
    }
    // The temp record file lies in the data directory itself and must not list as a record.
    if (!names)
        return "must be a directory inside the data directory, not the data directory itself";
    return "";
}

// Checks the field names before reading values, so a misspelt field is reported as unknown rather
// than its proper name as missing. A new setting has to be added to this list as well as read
// below, or files that use it are refused.
GlobalSettings GlobalSettings::FromJson(const nlohmann::json& json, const std::string& source) {
    SettingsJson in(json, source);
    in.OnlyFields({"TempRecordFilename",
                   "RecordsListDirectory",
                   "GDPRConfig",
                   "NormalColor",
                   "DisabledColor",
                   "WarningColor",
                   "PresetsMetaList",
                   "DefaultPreset",
                   "FirebaseInitTimeoutMs",
                   "ProdBannerId",
                   "ProdInterstitialId",
                   "UseTestIds",
                   "TestBannerId",
                   "TestInterstitialId",
                   "FirstTimeInterstitialDelay",
                   "InterstitialTimeBetween",
                   "PrivacyPolicyUrl",
                   "CopyrightUrl",
                   "isDebug",
                   "DebugPresetMeta",
                   "RemoteContentUrl",
                   "GeoIpUrl"});
    GlobalSettings s;
    s.TempRecordFilename = in.String("TempRecordFilename");
    if (s.TempRecordFilename.empty() || s.TempRecordFilename.find('/') != std::string::npos ||
        s.TempRecordFilename == "." || s.TempRecordFilename == "..")
        in.Fail("TempRecordFilename", "must be a plain file name");
    s.RecordsListDirectory = in.String("RecordsListDirectory");
    if (std::string problem = RecordsListDirectoryProblem(s.RecordsListDirectory); !problem.empty())
        in.Fail("RecordsListDirectory", problem);
    // The nested object gets its own prefix, so its errors read "GDPRConfig.<field>".
    s._gdprConfig = GDPRConfig::FromJson(in.Object("GDPRConfig"), source, "GDPRConfig.");
    s.NormalColor = in.Color("NormalColor");
    s.DisabledColor = in.Color("DisabledColor");
    s.WarningColor = in.Color("WarningColor");
    s.PresetsMetaListKey = in.String("PresetsMetaList");
    s.DefaultPresetKey = in.String("DefaultPreset");
    // Waits: up to ten minutes for the analytics back-end, a day between adverts.
    s.FirebaseInitTimeoutMs = in.Int64("FirebaseInitTimeoutMs", 0, 600000);
    s.ProdBannerId = in.String("ProdBannerId");
    s.ProdInterstitialId = in.String("ProdInterstitialId");
    s.UseTestIds = in.Bool("UseTestIds");
    s.TestBannerId = in.String("TestBannerId");
    s.TestInterstitialId = in.String("TestInterstitialId");
    s.FirstTimeInterstitialDelay = in.Int32("FirstTimeInterstitialDelay", 0, 86400);
    s.InterstitialTimeBetween = in.Int32("InterstitialTimeBetween", 0, 86400);
    s.PrivacyPolicyUrl = in.String("PrivacyPolicyUrl");
    s.CopyrightUrl = in.String("CopyrightUrl");
    s.isDebug = in.Bool("isDebug");
    s.DebugPresetMetaKey = in.String("DebugPresetMeta");
    // This field and the next are the only optional ones; absent, they become empty strings. The
    // others throw when missing.
    s.RemoteContentUrl = in.Has("RemoteContentUrl") ? in.String("RemoteContentUrl") : "";
    s.GeoIpUrl = in.Has("GeoIpUrl") ? in.String("GeoIpUrl") : "";
    return s;
}

// Resolved afresh on each call, so after SettingsAssets::ForgetKits() the next call sees the
// changed kits. Hold the returned pointer rather than expecting later calls to give the same list.
std::shared_ptr<const PresetMetaList> GlobalSettings::PresetsMetaList() const {
    return SettingsAssets::LoadPresetMetaList(PresetsMetaListKey);
}

PresetMetaPtr GlobalSettings::DefaultPreset() const {
    return SettingsAssets::LoadPresetMeta(DefaultPresetKey);
}

PresetMetaPtr GlobalSettings::DebugPresetMeta() const {
    return SettingsAssets::LoadPresetMeta(DebugPresetMetaKey);
}

}  // namespace settings
