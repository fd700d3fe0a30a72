// The house advert inventory ("<base>/ads/inventory.json", downloaded): Parse accepts an
// inventory within its limits or throws AdError.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "ads/AdError.h"
#include "ads/HouseAdInventory.h"
#include "content/ContentPath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ads::HouseAdInventory;
    // AdError is the one refusal Parse may give; any other exception leaves the function and ends
    // the run.
    try {
        const HouseAdInventory inventory =
            HouseAdInventory::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
        if (inventory.Adverts().size() > HouseAdInventory::kMaxAdverts)
            fuzz::Broken("more adverts than the limit");
        for (const ads::HouseAd& ad : inventory.Adverts()) {
            // The limits are inclusive: a size equal to kMaxCreativeBytes passes. The hash is
            // checked for its form alone, as there is no creative here to compare it with.
            if (!content::ContentPath::IsSafeRelative(ad.creative) ||
                !content::ContentPath::IsSha256Hex(ad.sha256) ||
                ad.size > HouseAdInventory::kMaxCreativeBytes)
                fuzz::Broken("an accepted advert breaks a limit");
        }
    } catch (const ads::AdError&) {
    }
    return 0;
}
