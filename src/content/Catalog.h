#pragma once
// The content catalogue (catalog.json): every addressable asset by key, with lookups by
// key and by label. Parsing checks every entry, including that no location can leave
// the content directory; an error names the file and the bad entry.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/CatalogEntry.h"

namespace content {

class Catalog {
  public:
    static constexpr int kVersion = 1;

    Catalog() = default;

    // Throws ContentError "<fileName>: <what>" on broken JSON or a bad entry.
    static Catalog Parse(std::string_view json, const std::string& fileName);
    // Reads and parses a catalogue file; throws ContentError naming the file.
    static Catalog Load(const std::filesystem::path& file);

    const CatalogEntry* Find(std::string_view key) const;
    // Entries carrying the label, in catalogue order.
    std::vector<const CatalogEntry*> WithLabel(std::string_view label) const;
    bool HasLabel(std::string_view label) const;
    const std::vector<CatalogEntry>& Entries() const { return _entries; }
    // Adds an entry at the end; false (and nothing added) when its key is taken.
    bool Add(CatalogEntry entry);

  private:
    std::vector<CatalogEntry> _entries;
    std::unordered_map<std::string, size_t> _byKey;
};

}  // namespace content
