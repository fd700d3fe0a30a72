/*
 * Turns the inventory's JSON text into checked HouseAd records, or throws an AdError at the first
 * fault. Parse bounds and parses the text, then reads the adverts one by one: Member checks
 * presence and type, String adds a length check and ParseAction reads the tap action. The helpers
 * are handed the path of the object they read, so a message can say "adverts[3].action.url:
 * missing".
 */
#include "ads/HouseAdInventory.h"

#include <fmt/format.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ads/AdError.h"
#include "content/ContentPath.h"
#include "core/BoundedJson.h"
#include "core/QuoteText.h"

namespace ads {
namespace {

using nlohmann::json;

// Returns a reference into `object`, so the document must outlive the result. Asking for an
// unsigned number also admits a signed integer that is not negative; -1 and 5.0 are refused.
const json& Member(const json& object, const char* name, json::value_t type,
                   const std::string& where) {
    auto it = object.find(name);
    if (it == object.end())
        throw AdError(fmt::format("{}.{}: missing", where, name));
    const bool ok =
        type == json::value_t::number_unsigned
            ? it->is_number_unsigned() || (it->is_number_integer() && it->get<int64_t>() >= 0)
            : it->type() == type;
    if (!ok)
        throw AdError(fmt::format("{}.{}: wrong type", where, name));
    return *it;
}

std::string String(const json& object, const char* name, const std::string& where,
                   size_t maxLength = HouseAdInventory::kMaxStringLength) {
    const std::string& s =
        Member(object, name, json::value_t::string, where).get_ref<const std::string&>();
    // size() counts bytes, so a two-byte UTF-8 character uses up two of the limit.
    if (s.empty() || s.size() > maxLength)
        throw AdError(
            fmt::format("{}.{}: empty or longer than {} characters", where, name, maxLength));
    return s;
}

AdAction ParseAction(const json& object, const std::string& where) {
    const json& a = Member(object, "action", json::value_t::object, where);
    const std::string at = where + ".action";
    const std::string type = String(a, "type", at);
    if (type == "catalogue") {
        std::string preset = String(a, "preset", at);
        // "lo-fi-2" passes; "Lo_fi" is refused at its first letter.
        for (char c : preset)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
                throw AdError(at + ".preset: not a preset label");
        return {AdActionType::OpenCatalogue, std::move(preset)};
    }
    if (type == "url") {
        std::string url = String(a, "url", at, HouseAdInventory::kMaxUrlLength);
        if (!url.starts_with("https://") && !url.starts_with("http://"))
            throw AdError(at + ".url: not an http or https address");
        return {AdActionType::OpenUrl, std::move(url)};
    }
    throw AdError(fmt::format("{}.type: unknown action {}", at, core::QuoteText(type)));
}

}  // namespace

const char* AdFormatName(AdFormat format) {
    return format == AdFormat::Banner ? "banner" : "interstitial";
}

HouseAdInventory HouseAdInventory::Parse(std::string_view text) {
    if (text.size() > kMaxInventoryBytes)
        throw AdError(fmt::format("inventory larger than {} bytes", kMaxInventoryBytes));
    core::JsonLimits limits;
    limits.maxDepth = static_cast<int>(kMaxDepth);
    // The parser's string limit has to admit the longest field, an address of 2048 bytes; String
    // holds the other fields to 256.
    limits.maxStringBytes = kMaxUrlLength;
    limits.maxTextBytes = kMaxInventoryBytes;
    json doc;
    try {
        doc = core::ParseBoundedJson(text, "inventory", limits);
    } catch (const core::JsonTextError& e) {
        throw AdError(e.what());
    }
    if (!doc.is_object())
        throw AdError("inventory: not a JSON object");
    if (Member(doc, "version", json::value_t::number_unsigned, "inventory").get<int64_t>() != 1)
        throw AdError("inventory.version: must be 1");
    const json& list = Member(doc, "adverts", json::value_t::array, "inventory");
    if (list.size() > kMaxAdverts)
        throw AdError(fmt::format("inventory.adverts: more than {} adverts", kMaxAdverts));
    HouseAdInventory inventory;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string where = fmt::format("adverts[{}]", i);
        const json& item = list[i];
        // Without this check a number in the list would be reported as an advert with a missing
        // id, since find on a non-object finds nothing.
        if (!item.is_object())
            throw AdError(where + ": not an object");
        HouseAd ad;
        ad.id = String(item, "id", where);
        const std::string format = String(item, "format", where);
        if (format == "banner")
            ad.format = AdFormat::Banner;
        else if (format == "interstitial")
            ad.format = AdFormat::Interstitial;
        else
            throw AdError(
                fmt::format("{}.format: unknown format {}", where, core::QuoteText(format)));
        ad.creative = String(item, "creative", where);
        // HouseAdSource::Fetch appends this path to the storage address as it stands, so an
        // unsuitable one has to stop here.
        if (!content::ContentPath::IsSafeRelative(ad.creative) || !ad.creative.ends_with(".png"))
            throw AdError(where + ".creative: not a safe relative path to a .png file");
        ad.sha256 = String(item, "sha256", where);
        if (!content::ContentPath::IsSha256Hex(ad.sha256))
            throw AdError(where + ".sha256: expected 64 lower-case hex digits");
        ad.size = Member(item, "size", json::value_t::number_unsigned, where).get<uint64_t>();
        // Fetch also uses this value as the byte bound of the download; 4194304 is the largest
        // accepted.
        if (ad.size == 0 || ad.size > kMaxCreativeBytes)
            throw AdError(fmt::format("{}.size: must be 1 to {} bytes", where, kMaxCreativeBytes));
        ad.action = ParseAction(item, where);
        inventory._adverts.push_back(std::move(ad));
    }
    return inventory;
}

// The pointers refer to elements of _adverts, so they must not outlive this inventory. They keep
// the order of the file, which Fetch's rotation counts in; no match gives an empty list.
std::vector<const HouseAd*> HouseAdInventory::OfFormat(AdFormat format) const {
    std::vector<const HouseAd*> out;
    for (const HouseAd& ad : _adverts)
        if (ad.format == format)
            out.push_back(&ad);
    return out;
}

}  // namespace ads
