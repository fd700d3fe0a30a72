#pragma once
// The catalogues of the kits the user imported: <kits dir>/<label>/catalog.json, each
// with its entries' locations relative to its own folder. They join the content
// directory's catalogue so a kit loads like any shipped one, every file checked against
// its size and SHA-256. A kit's keys all start with "<label>/" and carry its label only,
// so no kit can stand in for another's assets.

#include <filesystem>
#include <string>
#include <vector>

#include "content/Catalog.h"

namespace content {

struct KitCatalog {
    std::string label;
    std::filesystem::path dir;
    Catalog catalog;
};

class KitCatalogs {
  public:
    // <data dir>/kits.
    static std::filesystem::path DefaultDir();

    // Every kit folder (named like a label: a-z, 0-9, '-'; hidden folders are imports or
    // deletions under way) with a catalogue, in name order. A kit whose catalogue is
    // broken or breaks the rules above is logged as an error and left out.
    static std::vector<KitCatalog> Load(const std::filesystem::path& kitsDir);
    // One kit's catalogue, checked; throws ContentError naming the file.
    static KitCatalog LoadOne(const std::filesystem::path& kitDir);

    // Appends a kit's entries, their base its folder. A kit with a key the catalogue has
    // already is logged and left out whole.
    static void Merge(Catalog& into, const KitCatalog& kit);
};

}  // namespace content
