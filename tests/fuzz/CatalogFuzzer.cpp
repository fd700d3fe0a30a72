// The content catalogue (catalog.json, local or downloaded): Catalog::Parse accepts a
// consistent catalogue or throws ContentError; every location it accepts stays inside the
// content directory.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "OpenFaults.h"
#include "content/Catalog.h"
#include "content/ContentError.h"
#include "content/ContentPath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WithOpenFaults([&] {
        try {
            const content::Catalog catalog = content::Catalog::Parse(
                std::string_view(reinterpret_cast<const char*>(data), size), "catalog.json");
            for (const content::CatalogEntry& entry : catalog.Entries()) {
                if (catalog.Find(entry.key) == nullptr)
                    fuzz::Broken("an entry cannot be found by its key");
                for (const std::string& label : entry.labels)
                    if (!catalog.HasLabel(label))
                        fuzz::Broken("an entry's label is unknown");
                if (!content::ContentPath::IsSafeRelative(entry.RelativePath()))
                    fuzz::Broken("an accepted location can leave the content directory");
            }
        } catch (const content::ContentError&) {
        }
    });
    return 0;
}
