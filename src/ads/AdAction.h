#pragma once
// What tapping a house advert does: open the preset catalogue on a kit, or open an
// address in the browser.

#include <string>

namespace ads {

enum class AdActionType { OpenCatalogue, OpenUrl };

struct AdAction {
    AdActionType type = AdActionType::OpenCatalogue;
    // The kit's preset label (OpenCatalogue) or the address (OpenUrl).
    std::string target;
};

}  // namespace ads
