#pragma once
// The link lists of the consent dialogs: advertising partners, and support and analytics
// services.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "settings/Link.h"

namespace settings {

struct GDPRConfig {
    std::vector<Link> AdvertisingLinks;
    std::vector<Link> SupportAndAnalyticsLinks;

    // Reads the object at `prefix` of `source`; throws SettingsError naming the field.
    static GDPRConfig FromJson(const nlohmann::json& json, const std::string& source,
                               const std::string& prefix);
};

}  // namespace settings
