/*
 * Turns the JSON text of a catalogue into a Catalog and answers lookups on it. Load reads the file
 * and hands its text to Parse, which checks the entries in order and throws ContentError at the
 * first bad one, so a caller gets a whole catalogue or none. Entries sit in a vector in catalogue
 * order, and a map from key to vector index serves Find, so whatever adds an entry must grow both
 * together. Label lookups scan the vector instead.
 */
#include "content/Catalog.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "content/ContentError.h"
#include "content/ContentPath.h"
#include "core/BoundedJson.h"
#include "core/QuoteText.h"

namespace content {
namespace {

using nlohmann::json;

// Limits of a catalogue: generous beside what padkit writes (a few hundred entries, keys
// and locations of a few dozen characters, files of a few megabytes).
constexpr size_t kMaxAssets = 100000;
constexpr size_t kMaxKeyBytes = 256;
constexpr size_t kMaxLabels = 64;
constexpr size_t kMaxLocationBytes = 1024;
// The 64-bit literal is needed: 4 << 30 is 4294967296, which does not fit a 32-bit int.
constexpr int64_t kMaxAssetBytes = int64_t{4} << 30;

// Callers rely on this not returning: Member, for one, dereferences its iterator straight after
// the check.
[[noreturn]] void Fail(const std::string& file, const std::string& where, const std::string& what) {
    throw ContentError(file + ": " + where + ": " + what);
}

// Runs before the entry is known to be an object, so item may be of any JSON type; the key is
// added only when it is there and is a string.
std::string EntryName(size_t index, const json& item) {
    std::string name = "assets[" + std::to_string(index) + "]";
    if (item.is_object()) {
        auto it = item.find("key");
        if (it != item.end() && it->is_string())
            name += " (" + core::QuoteText(it->get<std::string>()) + ")";
    }
    return name;
}

// The result refers into item, so it is valid only while the parsed document lives.
const json& Member(const std::string& file, const std::string& where, const json& item,
                   const char* name) {
    auto it = item.find(name);
    if (it == item.end())
        Fail(file, where, std::string("missing \"") + name + "\"");
    return *it;
}

std::string StringMember(const std::string& file, const std::string& where, const json& item,
                         const char* name, size_t maxBytes) {
    const json& v = Member(file, where, item, name);
    if (!v.is_string())
        Fail(file, where + "." + name, "expected a string");
    // Measured in place through get_ref, before the string is copied out. The limit counts bytes,
    // not characters, and a string of exactly maxBytes passes.
    if (v.get_ref<const std::string&>().size() > maxBytes)
        Fail(file, where + "." + name,
             "longer than " + std::to_string(maxBytes) +
                 " bytes: " + core::QuoteText(v.get_ref<const std::string&>()));
    return v.get<std::string>();
}

}  // namespace

Catalog Catalog::Parse(std::string_view text, const std::string& fileName) {
    json doc;
    try {
        doc = core::ParseBoundedJson(text, fileName);
    } catch (const core::JsonTextError& e) {
        throw ContentError(e.what());
    }
    if (!doc.is_object())
        throw ContentError(fileName + ": the catalogue must be a JSON object");
    auto version = doc.find("version");
    // Compared as int64_t so that a large number cannot be narrowed into a match: 4294967297 cut
    // to 32 bits would be 1. A version written as 1.0 is not an integer and is refused.
    if (version == doc.end() || !version->is_number_integer() ||
        version->get<int64_t>() != kVersion)
        throw ContentError(fileName + ": version: expected " + std::to_string(kVersion));
    auto assets = doc.find("assets");
    if (assets == doc.end() || !assets->is_array())
        throw ContentError(fileName + ": assets: expected an array");
    if (assets->size() > kMaxAssets)
        throw ContentError(fileName + ": assets: " + std::to_string(assets->size()) +
                           " entries, at most " + std::to_string(kMaxAssets));

    Catalog catalog;
    catalog._entries.reserve(assets->size());
    for (size_t i = 0; i < assets->size(); ++i) {
        const json& item = (*assets)[i];
        const std::string where = EntryName(i, item);
        if (!item.is_object())
            Fail(fileName, where, "expected an object");

        CatalogEntry entry;
        entry.key = StringMember(fileName, where, item, "key", kMaxKeyBytes);
        if (entry.key.empty())
            Fail(fileName, where + ".key", "empty key");

        std::string kind = StringMember(fileName, where, item, "kind", kMaxKeyBytes);
        auto parsedKind = ParseAssetKind(kind);
        if (!parsedKind)
            Fail(fileName, where + ".kind",
                 "unknown kind " + core::QuoteText(kind) + " (bytes, image, prefab or settings)");
        entry.kind = *parsedKind;

        // The member must be present, but an empty array is accepted and gives an entry without
        // labels.
        const json& labels = Member(fileName, where, item, "labels");
        if (!labels.is_array())
            Fail(fileName, where + ".labels", "expected an array of strings");
        if (labels.size() > kMaxLabels)
            Fail(fileName, where + ".labels",
                 std::to_string(labels.size()) + " labels, at most " + std::to_string(kMaxLabels));
        for (size_t l = 0; l < labels.size(); ++l) {
            if (!labels[l].is_string() || labels[l].get<std::string>().empty() ||
                labels[l].get<std::string>().size() > kMaxKeyBytes)
                Fail(fileName, where + ".labels[" + std::to_string(l) + "]",
                     "expected a non-empty string of at most " + std::to_string(kMaxKeyBytes) +
                         " bytes");
            entry.labels.push_back(labels[l].get<std::string>());
        }

        entry.location = StringMember(fileName, where, item, "location", kMaxLocationBytes);
        if (!ContentPath::IsSafeRelative(entry.RelativePath()))
            Fail(fileName, where + ".location",
                 core::QuoteText(entry.location) +
                     " is not a safe relative path (no \"..\", no absolute paths)");

        const json& size = Member(fileName, where, item, "size");
        if (!size.is_number_integer())
            Fail(fileName, where + ".size", "expected a non-negative integer");
        // The range error is caught here to be reported again with the entry's place in the
        // catalogue.
        try {
            entry.size = static_cast<uint64_t>(core::IntegerIn(size, "size", 0, kMaxAssetBytes));
        } catch (const core::JsonFieldError& e) {
            Fail(fileName, where + ".size", e.what());
        }

        entry.sha256 = StringMember(fileName, where, item, "sha256", kMaxKeyBytes);
        // Folds A-F to lower case before the check, because the cache compares this text directly
        // with a computed digest and uses it as a file name.
        for (char& c : entry.sha256)
            if (c >= 'A' && c <= 'F')
                c = static_cast<char>(c - 'A' + 'a');
        if (!ContentPath::IsSha256Hex(entry.sha256))
            Fail(fileName, where + ".sha256", "expected 64 hex digits");

        if (catalog._byKey.count(entry.key))
            Fail(fileName, where + ".key", "duplicate key " + core::QuoteText(entry.key));
        // The size before push_back is the index the entry is about to get: the first maps to 0,
        // the second to 1. This must come before the move below, which may empty entry.key.
        catalog._byKey.emplace(entry.key, catalog._entries.size());
        catalog._entries.push_back(std::move(entry));
    }
    return catalog;
}

Catalog Catalog::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ContentError(file.string() + ": cannot open the catalogue");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw ContentError(file.string() + ": cannot read the catalogue");
    return Parse(text.str(), file.string());
}

// The pointer leads into the entry vector, so a later Add may leave it dangling when the vector
// reallocates. An unknown key gives null.
const CatalogEntry* Catalog::Find(std::string_view key) const {
    auto it = _byKey.find(std::string(key));
    return it == _byKey.end() ? nullptr : &_entries[it->second];
}

// The pointers have the same lifetime as those from Find; a label nobody carries gives an empty
// vector.
std::vector<const CatalogEntry*> Catalog::WithLabel(std::string_view label) const {
    std::vector<const CatalogEntry*> out;
    for (const auto& e : _entries)
        if (e.HasLabel(label))
            out.push_back(&e);
    return out;
}

bool Catalog::HasLabel(std::string_view label) const {
    for (const auto& e : _entries)
        if (e.HasLabel(label))
            return true;
    return false;
}

// Checks only that the key is free. Unlike Parse it does not test the path, hash or size, so the
// caller must pass an entry that already keeps those rules.
bool Catalog::Add(CatalogEntry entry) {
    if (_byKey.count(entry.key))
        return false;
    _byKey.emplace(entry.key, _entries.size());
    _entries.push_back(std::move(entry));
    return true;
}

}  // namespace content
