/*
 * Reads settings files and gives checked access to the fields of one JSON object, turning each
 * mismatch into a SettingsError that names the source and the field. A reader typically parses a
 * file, wraps the object, calls OnlyFields() and then fetches fields by type. The typed getters go
 * through Member(), which deals with missing fields, and report through Fail(), which adds the
 * prefix of nested objects.
 */
#include "settings/SettingsJson.h"

#include <fstream>
#include <limits>
#include <sstream>

#include "core/BoundedJson.h"
#include "core/QuoteText.h"
#include "settings/SettingsError.h"

namespace settings {
namespace {

// The integer test has to come before the number test, because nlohmann counts integers as numbers
// too.
std::string KindOf(const nlohmann::json& v) {
    if (v.is_null())
        return "null";
    if (v.is_boolean())
        return "a boolean";
    if (v.is_number_integer())
        return "an integer";
    if (v.is_number())
        return "a number";
    if (v.is_string())
        return "a string";
    if (v.is_array())
        return "an array";
    return "an object";
}

}  // namespace

nlohmann::json SettingsJson::ParseFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw SettingsError(file.string() + ": settings asset not found");
    std::stringstream ss;
    ss << in.rdbuf();
    // Translates the parser's text error, so callers see a SettingsError for an unreadable file
    // and for bad JSON alike.
    try {
        return core::ParseBoundedJson(ss.str(), file.string());
    } catch (const core::JsonTextError& e) {
        throw SettingsError(e.what());
    }
}

SettingsJson::SettingsJson(const nlohmann::json& object, std::string source, std::string prefix)
    : _object(object), _source(std::move(source)), _prefix(std::move(prefix)) {
    if (!_object.is_object()) {
        // Drops the prefix's last character, its dot: "GDPRConfig." is reported as "GDPRConfig". A
        // prefix must therefore end with exactly one separator.
        std::string where = _prefix.empty() ? "" : " " + _prefix.substr(0, _prefix.size() - 1);
        throw SettingsError(_source + ":" + where + " expected an object, got " + KindOf(_object));
    }
}

// Always throws, and the getters depend on it: they go on to use the value after their check
// without a return. For a link the message holds a path like "AdvertisingLinks[2].Url".
void SettingsJson::Fail(const std::string& field, const std::string& problem) const {
    throw SettingsError(_source + ": field \"" + _prefix + field + "\": " + problem);
}

// A field set to null counts as present, so an optional string given as null fails the type check
// instead of taking its default.
bool SettingsJson::Has(const char* field) const {
    return _object.contains(field);
}

const nlohmann::json& SettingsJson::Member(const char* field) const {
    auto it = _object.find(field);
    if (it == _object.end())
        Fail(field, "missing");
    return *it;
}

// The limit counts bytes, not characters: "é" takes two in UTF-8. A string of exactly maxBytes is
// accepted.
std::string SettingsJson::String(const char* field, size_t maxBytes) const {
    const auto& v = Member(field);
    if (!v.is_string())
        Fail(field, "expected a string, got " + KindOf(v));
    const auto& s = v.get_ref<const std::string&>();
    if (s.size() > maxBytes)
        Fail(field, "longer than " + std::to_string(maxBytes) + " bytes: " + core::QuoteText(s));
    return s;
}

bool SettingsJson::Bool(const char* field) const {
    const auto& v = Member(field);
    if (!v.is_boolean())
        Fail(field, "expected true or false, got " + KindOf(v));
    return v.get<bool>();
}

// A number written as 5.0 is a floating-point value and is refused, not rounded.
int64_t SettingsJson::Int64(const char* field) const {
    const auto& v = Member(field);
    if (!v.is_number_integer())
        Fail(field, "expected an integer, got " + KindOf(v));
    // nlohmann keeps large positive integers as unsigned. Without this check 9223372036854775808,
    // one above the int64_t maximum, would turn negative in the conversion.
    if (v.is_number_unsigned() &&
        v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        Fail(field, "integer out of range");
    return v.get<int64_t>();
}

int32_t SettingsJson::Int32(const char* field) const {
    int64_t v = Int64(field);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        Fail(field, "integer out of the 32-bit range");
    return static_cast<int32_t>(v);
}

// Both ends are allowed: with 0..600000, the value 600000 passes and 600001 fails.
int64_t SettingsJson::Int64(const char* field, int64_t lo, int64_t hi) const {
    const int64_t v = Int64(field);
    if (v < lo || v > hi)
        Fail(field,
             std::to_string(v) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
}

int32_t SettingsJson::Int32(const char* field, int32_t lo, int32_t hi) const {
    // The cast cannot lose anything, because the value lies between two 32-bit bounds.
    return static_cast<int32_t>(Int64(field, lo, hi));
}

// Wrong type and wrong text are reported apart: the first names the kind found, the second quotes
// the text.
RgbaColor SettingsJson::Color(const char* field) const {
    const auto& v = Member(field);
    if (!v.is_string())
        Fail(field, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got " + KindOf(v));
    auto c = RgbaColor::FromHex(v.get<std::string>());
    if (!c)
        Fail(field, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got " +
                        core::QuoteText(v.get<std::string>()));
    return *c;
}

const nlohmann::json& SettingsJson::Array(const char* field) const {
    const auto& v = Member(field);
    if (!v.is_array())
        Fail(field, "expected an array, got " + KindOf(v));
    return v;
}

const nlohmann::json& SettingsJson::Object(const char* field) const {
    const auto& v = Member(field);
    if (!v.is_object())
        Fail(field, "expected an object, got " + KindOf(v));
    return v;
}

// Checks each element itself, since the getters work on named fields only. Errors carry the index,
// such as "presets[3]", and an empty array gives an empty vector.
std::vector<std::string> SettingsJson::StringArray(const char* field) const {
    const auto& arr = Array(field);
    std::vector<std::string> out;
    for (size_t i = 0; i < arr.size(); ++i) {
        if (!arr[i].is_string())
            Fail(std::string(field) + "[" + std::to_string(i) + "]",
                 "expected a string, got " + KindOf(arr[i]));
        if (arr[i].get_ref<const std::string&>().size() > kMaxStringBytes)
            Fail(std::string(field) + "[" + std::to_string(i) + "]",
                 "longer than " + std::to_string(kMaxStringBytes) + " bytes");
        out.push_back(arr[i].get<std::string>());
    }
    return out;
}

// Guards against misspelt names, which would otherwise go unnoticed for optional fields. The list
// must therefore include the optional ones too. It does not require any field to be present; the
// getters do that.
void SettingsJson::OnlyFields(std::initializer_list<const char*> known) const {
    for (auto it = _object.begin(); it != _object.end(); ++it) {
        bool found = false;
        for (const char* k : known)
            found = found || it.key() == k;
        if (!found)
            throw SettingsError(_source + ": field " + core::QuoteText(_prefix + it.key()) +
                                ": unknown field");
    }
}

}  // namespace settings
