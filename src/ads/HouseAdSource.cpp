/*
 * Loads one advert from start to finish on the calling thread. Fetch downloads and parses the
 * inventory, narrows it to the wanted format, picks one advert by rotation, gets its picture from
 * the content cache or the network, and decodes it. The inventory is requested on each call that
 * has a base address, while a cached creative saves its download. Failures from HTTP, the cache
 * and the decoder are turned into AdError on the way out, with the address added where the message
 * lacks it.
 */
#include "ads/HouseAdSource.h"

#include <fmt/format.h>

#include "ads/AdError.h"
#include "content/CatalogEntry.h"
#include "content/ContentCache.h"
#include "content/ContentError.h"
#include "content/ContentPath.h"
#include "os/HttpClient.h"
#include "os/LogText.h"

namespace ads {
namespace {

bool IsHttp(const std::string& url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

// Percent-encodes every byte outside the unreserved URL characters, so a unit id cannot end its
// parameter early: "a b&c" becomes "a%20b%26c". The loop variable is unsigned because a negative
// char would be formatted with a minus sign.
std::string QueryEncode(const std::string& value) {
    std::string out;
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string Describe(const os::HttpResult& r, const std::string& rawUrl) {
    const std::string url = os::LogText::Escaped(rawUrl, 200);
    if (r.outcome == os::HttpOutcome::HttpError)
        return fmt::format("HTTP status {} from {}", r.status, url);
    return fmt::format("{} fetching {} ({})", os::HttpOutcomeName(r.outcome), url, r.error);
}

os::HttpOptions Options(const AdNetworkConfig& config, uint64_t maxBytes) {
    os::HttpOptions options;
    options.connectTimeoutMs = config.connectTimeoutMs;
    options.totalTimeoutMs = config.totalTimeoutMs;
    options.maxBytes = maxBytes;
    return options;
}

// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow an
// int. Bytes 00 00 04 38 give 4 * 256 + 56 = 1080.
uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The PNG signature and the IHDR chunk's dimensions, read before anything is decoded so
// that a small file cannot ask for a huge picture.
void CheckPngHeader(const content::Bytes& data, const std::string& where) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes cover all that is read here: 8 of signature, 4 of chunk length, the chunk type at
    // 12, the width at 16 and the height at 20. The length test comes first so that the later
    // reads stay inside the data.
    if (data.size() < 24 || !std::equal(kSignature, kSignature + 8, data.begin()) ||
        std::string(data.begin() + 12, data.begin() + 16) != "IHDR")
        throw AdError(where + ": not a PNG file");
    const uint32_t width = BigEndian32(&data[16]);
    const uint32_t height = BigEndian32(&data[20]);
    if (width < 1 || height < 1 || width > HouseAdInventory::kMaxCreativeWidth ||
        height > HouseAdInventory::kMaxCreativeHeight)
        throw AdError(fmt::format("{}: {}x{} pixels is outside 1x1 .. {}x{}", where, width, height,
                                  HouseAdInventory::kMaxCreativeWidth,
                                  HouseAdInventory::kMaxCreativeHeight));
}

}  // namespace

std::string HouseAdSource::InventoryUrl(const AdNetworkConfig& config, const std::string& unitId,
                                        const AdRequest& request) {
    std::string url = content::ContentPath::JoinUrl(config.baseUrl, "ads/inventory.json");
    // file:// addresses name a file; a query would become part of its name.
    if (IsHttp(url))
        url += "?unit=" + QueryEncode(unitId) + "&npa=" + request.Npa();
    return url;
}

LoadedAdvert HouseAdSource::Fetch(const AdNetworkConfig& config, AdFormat format,
                                  const std::string& unitId, const AdRequest& request,
                                  size_t rotation) {
    if (config.baseUrl.empty())
        throw AdError("no remote storage address");
    const std::string inventoryUrl = InventoryUrl(config, unitId, request);
    os::HttpResponse response = os::HttpClient::GetBody(
        inventoryUrl, Options(config, HouseAdInventory::kMaxInventoryBytes));
    if (!response.Ok())
        throw AdError(Describe(response.result, inventoryUrl));
    HouseAdInventory inventory;
    try {
        inventory = HouseAdInventory::Parse(response.BodyText());
    } catch (const AdError& e) {
        throw AdError(inventoryUrl + ": " + e.what());
    }
    std::vector<const HouseAd*> candidates = inventory.OfFormat(format);
    if (candidates.empty())
        throw AdError(fmt::format("{}: no {} adverts", inventoryUrl, AdFormatName(format)));
    // Adverts that open the current kit are dropped only if others remain. With adverts for kits a
    // and b and current kit a, b is left; with a alone, a is kept.
    if (!request.currentKit.empty()) {
        std::vector<const HouseAd*> others;
        for (const HouseAd* ad : candidates)
            if (!(ad->action.type == AdActionType::OpenCatalogue &&
                  ad->action.target == request.currentKit))
                others.push_back(ad);
        if (!others.empty())
            candidates = std::move(others);
    }
    LoadedAdvert loaded;
    // Copied because the candidates point into the local inventory. The modulo uses the count
    // after filtering: rotation 5 with three candidates picks index 2, with two it picks index 1.
    loaded.ad = *candidates[rotation % candidates.size()];

    content::CatalogEntry entry;
    entry.key = "ads/" + loaded.ad.id;
    entry.location = std::string(content::kRemoteScheme) + "ads/" + loaded.ad.creative;
    entry.size = loaded.ad.size;
    entry.sha256 = loaded.ad.sha256;
    const std::string creativeUrl =
        content::ContentPath::JoinUrl(config.baseUrl, "ads/" + loaded.ad.creative);
    content::ContentCache cache(config.cacheDir);
    content::Bytes bytes;
    try {
        if (auto cached = cache.Read(entry)) {
            bytes = std::move(*cached);
        } else {
            // Reports a failed download as ContentError, so that it reaches the same catch as the
            // cache's own failures.
            auto fetch = [&](const content::ContentCache::Sink& sink) {
                // The declared size is the byte bound here, not the general 4 MiB limit.
                os::HttpResult r =
                    os::HttpClient::Get(creativeUrl, Options(config, entry.size), sink);
                if (!r.Ok())
                    throw content::ContentError(Describe(r, creativeUrl));
            };
            auto validate = [&](const content::Bytes& data) {
                try {
                    CheckPngHeader(data, creativeUrl);
                } catch (const AdError& e) {
                    throw content::ContentError(e.what());
                }
            };
            bytes = cache.Store(entry, fetch, {}, validate);
        }
    } catch (const content::ContentError& e) {
        const std::string what = e.what();
        // These two messages get the address put in front; those from Describe and CheckPngHeader
        // already contain it.
        throw AdError(what.starts_with("size mismatch") || what.starts_with("SHA-256 mismatch")
                          ? creativeUrl + ": " + what
                          : what);
    }
    // A cache hit skips the validate step above, so the header is checked here for both paths,
    // before the decoder sees the bytes.
    CheckPngHeader(bytes, creativeUrl);
    try {
        loaded.creative = gfx::Image::FromBytes(bytes.data(), bytes.size());
    } catch (const gfx::ImageError& e) {
        throw AdError(creativeUrl + ": " + e.what());
    }
    return loaded;
}

}  // namespace ads
