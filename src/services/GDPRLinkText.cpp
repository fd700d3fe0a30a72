/*
 * Builds link markup from the consent settings and puts it into the dialogs' text elements. The
 * lists come from GDPRService, so its Initialize must have begun before Fill has anything to show.
 */
#include "services/GDPRLinkText.h"

#include "core/Log.h"
#include "services/GDPRService.h"
#include "ui/Text.h"

namespace services {

std::string GDPRLinkText::Lines(const std::vector<settings::Link>& links) {
    std::string text;
    for (const settings::Link& link : links)
        if (link.Active)
            text += "<link=\"" + link.Url + "\">" + link.Label + "</link>\n";
    return text;
}

void GDPRLinkText::Fill(ui::Text* advertisingText, ui::Text* supportAndAnalyticsText) {
    const settings::GDPRConfig* config = GDPRService::Instance().GetGDPRConfig();
    // Null until GDPRService::Initialize has stored its configuration; both texts then keep their
    // content.
    if (!config) {
        core::Log::Error("GDPRService is not initialized yet");
        return;
    }
    if (advertisingText)
        advertisingText->SetText(Lines(config->AdvertisingLinks));
    if (supportAndAnalyticsText)
        supportAndAnalyticsText->SetText(Lines(config->SupportAndAnalyticsLinks));
}

}  // namespace services
