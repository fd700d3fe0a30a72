/*
 * Turns the consent dialogs' JSON object into two link lists, refusing unknown fields and link
 * text that would break the rich text it is later put into.
 */
#include "settings/GDPRConfig.h"

#include <nlohmann/json.hpp>

#include "settings/SettingsJson.h"

namespace settings {
namespace {

// Reads links in file order and keeps inactive ones too. The first bad item throws, so a partly
// read list is never returned.
std::vector<Link> ReadLinks(const SettingsJson& in, const char* field) {
    std::vector<Link> links;
    const auto& arr = in.Array(field);
    constexpr size_t kMaxLinks = 64;
    if (arr.size() > kMaxLinks)
        in.Fail(field, std::to_string(arr.size()) + " links, at most " + std::to_string(kMaxLinks));
    for (size_t i = 0; i < arr.size(); ++i) {
        // The prefix makes errors point at the item: the third advertising link's address is
        // reported as "GDPRConfig.AdvertisingLinks[2].Url".
        SettingsJson item(arr[i], in.Source(),
                          in.Prefix() + field + "[" + std::to_string(i) + "].");
        item.OnlyFields({"Label", "Url", "Active"});
        Link link{item.String("Label", 256), item.String("Url", 2048), item.Bool("Active")};
        // Both go into rich text as <link="Url">Label</link>: neither may carry markup.
        if (link.Label.find_first_of("<>") != std::string::npos)
            item.Fail("Label", "must not hold '<' or '>'");
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
        // and be refused as control characters.
        for (char c : link.Url)
            if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '<' || c == '>' ||
                c == 0x7F)
                item.Fail("Url",
                          "must not hold quotes, angle brackets, spaces or control characters");
        links.push_back(std::move(link));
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
