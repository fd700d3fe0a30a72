#pragma once
// The partner lists of the consent dialogs as rich text: one line per active link.

#include <string>
#include <vector>

#include "settings/GDPRConfig.h"
#include "settings/Link.h"

namespace ui {
class Text;
}

namespace services {

class GDPRLinkText {
  public:
    // For each active link in order: <link="Url">Label</link> and a line break. No active
    // link gives "".
    static std::string Lines(const std::vector<settings::Link>& links);
    // Fills the two texts (either may be null) from the consent service's link lists; logs
    // "GDPRService is not initialized yet" and leaves them as they are when the service
    // has none yet.
    static void Fill(ui::Text* advertisingText, ui::Text* supportAndAnalyticsText);
};

}  // namespace services
