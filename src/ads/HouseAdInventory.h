#pragma once
// The inventory of house adverts ("<base>/ads/inventory.json"): which creatives exist for
// which format and what a tap on each does. Parsing enforces the limits below; any fault
// refuses the whole inventory with an AdError naming the advert and the field.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ads/AdAction.h"

namespace ads {

enum class AdFormat { Banner, Interstitial };

// "banner", "interstitial".
const char* AdFormatName(AdFormat format);

struct HouseAd {
    std::string id;
    AdFormat format = AdFormat::Banner;
    // Path of the PNG under "<base>/ads/" (a checked relative path).
    std::string creative;
    std::string sha256;  // 64 lower-case hex digits
    uint64_t size = 0;   // exact byte size of the creative
    AdAction action;
};

class HouseAdInventory {
  public:
    static constexpr uint64_t kMaxInventoryBytes = 256 * 1024;
    static constexpr size_t kMaxAdverts = 64;
    // The format needs three levels (document, adverts, advert, action); a little room for
    // members the app does not read.
    static constexpr size_t kMaxDepth = 8;
    static constexpr size_t kMaxStringLength = 256;
    static constexpr size_t kMaxUrlLength = 2048;
    static constexpr uint64_t kMaxCreativeBytes = 4 * 1024 * 1024;
    static constexpr int kMaxCreativeWidth = 2160;
    static constexpr int kMaxCreativeHeight = 3840;

    // Throws AdError on bad JSON, wrong types, missing fields or values out of bounds.
    static HouseAdInventory Parse(std::string_view json);

    const std::vector<HouseAd>& Adverts() const { return _adverts; }
    std::vector<const HouseAd*> OfFormat(AdFormat format) const;

  private:
    std::vector<HouseAd> _adverts;
};

}  // namespace ads
