#pragma once
// Reads the fields of one settings asset object with clear errors: every message names
// the file and the field ("GlobalSettings.json: field \"Bpm\": expected an integer").

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "settings/RgbaColor.h"

namespace settings {

class SettingsJson {
  public:
    // Parses a whole file; throws SettingsError when it is missing or not JSON.
    static nlohmann::json ParseFile(const std::filesystem::path& file);

    // `object` must be a JSON object; `source` names it in messages; `prefix` is the path
    // of the object inside the file ("GDPRConfig.AdvertisingLinks[0].").
    SettingsJson(const nlohmann::json& object, std::string source, std::string prefix = "");

    // Strings are names, keys and addresses: a few kilobytes at most.
    static constexpr size_t kMaxStringBytes = 4096;

    std::string String(const char* field, size_t maxBytes = kMaxStringBytes) const;
    bool Bool(const char* field) const;
    int32_t Int32(const char* field) const;
    int64_t Int64(const char* field) const;
    // Within lo..hi, else "field \"X\": 5 is outside 0..3".
    int32_t Int32(const char* field, int32_t lo, int32_t hi) const;
    int64_t Int64(const char* field, int64_t lo, int64_t hi) const;
    RgbaColor Color(const char* field) const;
    std::vector<std::string> StringArray(const char* field) const;
    const nlohmann::json& Array(const char* field) const;
    const nlohmann::json& Object(const char* field) const;
    bool Has(const char* field) const;
    // Refuses members other than the listed ones (catches misspelt fields).
    void OnlyFields(std::initializer_list<const char*> known) const;

    [[noreturn]] void Fail(const std::string& field, const std::string& problem) const;
    const std::string& Source() const { return _source; }
    const std::string& Prefix() const { return _prefix; }

  private:
    const nlohmann::json& Member(const char* field) const;
    const nlohmann::json& _object;
    std::string _source;
    std::string _prefix;
};

}  // namespace settings
