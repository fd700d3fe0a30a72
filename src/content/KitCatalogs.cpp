/*
 * Finds the imported kits on disk, checks each one's catalogue and adds its entries to a larger
 * catalogue. Load picks the candidate folders and hands each to LoadOne, which throws on the first
 * broken rule; Load catches that, so one bad kit doesn't stop the others. Merge is a separate
 * later step that takes one loaded kit at a time and stamps its folder on the entries.
 */
#include "content/KitCatalogs.h"

#include <algorithm>

#include "content/ContentError.h"
#include "core/Log.h"
#include "core/QuoteText.h"
#include "os/DataDir.h"

namespace content {

namespace fs = std::filesystem;

namespace {

bool IsKitFolderName(const std::string& name) {
    // The allowed characters leave out '.', so hidden folders fail here as well.
    return !name.empty() && name.size() <= 64 && name.front() != '-' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
           });
}

}  // namespace

fs::path KitCatalogs::DefaultDir() {
    return os::DataDir() / "kits";
}

KitCatalog KitCatalogs::LoadOne(const fs::path& kitDir) {
    KitCatalog kit;
    kit.label = kitDir.filename().string();
    kit.dir = kitDir;
    const fs::path file = kitDir / "catalog.json";
    kit.catalog = Catalog::Load(file);
    // The slash is part of the prefix, so kit "bass" can't claim a key such as "bass2/kick".
    const std::string prefix = kit.label + "/";
    const auto& entries = kit.catalog.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const CatalogEntry& e = entries[i];
        const std::string where =
            file.string() + ": assets[" + std::to_string(i) + "] (" + core::QuoteText(e.key) + ")";
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // starts-with test.
        if (e.key.rfind(prefix, 0) != 0)
            throw ContentError(where + ".key: a kit's keys start with " + core::QuoteText(prefix));
        if (e.labels.size() != 1 || e.labels[0] != kit.label)
            throw ContentError(where + ".labels: a kit's assets carry its label " +
                               core::QuoteText(kit.label) + " only");
        if (e.IsRemote())
            throw ContentError(where + ".location: an imported kit's files are local");
    }
    return kit;
}

std::vector<KitCatalog> KitCatalogs::Load(const fs::path& kitsDir) {
    std::vector<fs::path> dirs;
    std::error_code ec;
    // With the error code form, a missing or unreadable directory ends the loop instead of
    // throwing, and a missing one yields no kits.
    for (fs::directory_iterator it(kitsDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code st;
        if (IsKitFolderName(name) && fs::is_directory(it->path(), st))
            dirs.push_back(it->path());
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(dirs.begin(), dirs.end());
    std::vector<KitCatalog> kits;
    for (const fs::path& dir : dirs) {
        std::error_code st;
        if (!fs::is_regular_file(dir / "catalog.json", st)) {
            core::Log::Errorf("imported kit {} has no catalog.json; left out", dir.string());
            continue;
        }
        try {
            kits.push_back(LoadOne(dir));
        } catch (const std::exception& e) {
            core::Log::Errorf("imported kit left out: {}", e.what());
        }
    }
    return kits;
}

void KitCatalogs::Merge(Catalog& into, const KitCatalog& kit) {
    // All keys are checked before the first entry is added, so a clash can't leave half a kit
    // behind.
    for (const auto& e : kit.catalog.Entries())
        if (into.Find(e.key)) {
            core::Log::Errorf("imported kit {} left out: its asset {} is in the catalogue already",
                              kit.dir.string(), core::QuoteText(e.key));
            return;
        }
    // Entries are copied because baseDir is set on them while the kit stays const.
    // LocalFileProvider resolves locations against that folder.
    for (CatalogEntry e : kit.catalog.Entries()) {
        e.baseDir = kit.dir.string();
        into.Add(std::move(e));
    }
}

}  // namespace content
