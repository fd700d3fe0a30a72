#include "settings/GDPRConfig.h"

#include <nlohmann/json.hpp>

#include "settings/SettingsJson.h"

namespace settings {
namespace {

std::vector<Link> ReadLinks(const SettingsJson& in, const char* field) {
    std::vector<Link> links;
    const auto& arr = in.Array(field);
    for (size_t i = 0; i < arr.size(); ++i) {
        SettingsJson item(arr[i], in.Source(),
                          in.Prefix() + field + "[" + std::to_string(i) + "].");
        item.OnlyFields({"Label", "Url", "Active"});
        links.push_back(Link{item.String("Label"), item.String("Url"), item.Bool("Active")});
    }
    return links;
}

}  // namespace

GDPRConfig GDPRConfig::FromJson(const nlohmann::json& json, const std::string& source,
                                const std::string& prefix) {
    SettingsJson in(json, source, prefix);
    in.OnlyFields({"AdvertisingLinks", "SupportAndAnalyticsLinks"});
    GDPRConfig config;
    config.AdvertisingLinks = ReadLinks(in, "AdvertisingLinks");
    config.SupportAndAnalyticsLinks = ReadLinks(in, "SupportAndAnalyticsLinks");
    return config;
}

}  // namespace settings
