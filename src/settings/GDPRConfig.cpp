#include "settings/GDPRConfig.h"

#include <nlohmann/json.hpp>

#include "settings/SettingsJson.h"

namespace settings {
namespace {

std::vector<Link> ReadLinks(const SettingsJson& in, const char* field) {
    std::vector<Link> links;
    const auto& arr = in.Array(field);
    constexpr size_t kMaxLinks = 64;
    if (arr.size() > kMaxLinks)
        in.Fail(field, std::to_string(arr.size()) + " links, at most " + std::to_string(kMaxLinks));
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
