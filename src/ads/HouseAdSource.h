#pragma once
// Fetches one house advert for a load: the inventory (a GET that carries the ad unit and
// "npa" as query parameters over http(s)), then the chosen creative through the content
// cache, checked for size and SHA-256 like content assets, its PNG header checked against
// the pixel limits before it is decoded. Blocking: workers only.

#include <cstddef>
#include <memory>
#include <string>

#include "ads/AdNetworkConfig.h"
#include "ads/AdRequest.h"
#include "ads/HouseAdInventory.h"
#include "gfx/Image.h"

namespace ads {

struct LoadedAdvert {
    HouseAd ad;
    std::shared_ptr<const gfx::Image> creative;
};

class HouseAdSource {
  public:
    // The advert of the format at position `rotation` (modulo their number). Throws
    // AdError with the reason when there is none or anything fails.
    static LoadedAdvert Fetch(const AdNetworkConfig& config, AdFormat format,
                              const std::string& unitId, const AdRequest& request, size_t rotation);

    // "<base>/ads/inventory.json", plus "?unit=<id>&npa=<0|1>" for http and https bases.
    static std::string InventoryUrl(const AdNetworkConfig& config, const std::string& unitId,
                                    const AdRequest& request);
};

}  // namespace ads
