#pragma once
// Sent on ToolBox::Signals() when the user tapped a house advert for a kit: the main
// scene shows the preset catalogue.

#include <string>

namespace services {

struct ShowCatalogueSignal {
    // The advertised kit's preset label.
    std::string presetLabel;
};

}  // namespace services
