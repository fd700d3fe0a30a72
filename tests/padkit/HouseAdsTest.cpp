// The house adverts of the content build: each kit of PresetMetaList has a banner and an
// interstitial that open the catalogue on it, one banner links to the web site, and every
// creative is listed with its true size and SHA-256 and has the pixel size of its format.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ContentBuilder.h"
#include "HouseAds.h"
#include "PadkitTestUtil.h"

namespace padkit {
namespace {

namespace fs = std::filesystem;
using padkit_test::ContentDir;
using padkit_test::ReadFile;
using padkit_test::ReadJson;

uint32_t BigEndian(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}

TEST(HouseAds, EveryKitHasBothFormatsAndEveryCreativeMatchesTheInventory) {
    const fs::path dir = ContentDir() / "remote" / "ads";
    const nlohmann::json inventory = ReadJson(dir / "inventory.json");
    ASSERT_EQ(inventory["version"], 1);

    std::set<std::string> kits;
    const nlohmann::json list = ReadJson(ContentDir() / "PresetMetaList.json");
    for (const auto& meta : list["presets"]) {
        const std::string key = meta;
        kits.insert(key.substr(0, key.find('/')));
    }
    std::set<std::string> banners, interstitials;
    int links = 0;
    for (const auto& ad : inventory["adverts"]) {
        SCOPED_TRACE(ad["id"].get<std::string>());
        const auto bytes = ReadFile(dir / ad["creative"].get<std::string>());
        EXPECT_EQ(bytes.size(), ad["size"].get<size_t>());
        EXPECT_EQ(Sha256Hex(bytes), ad["sha256"].get<std::string>());
        ASSERT_GE(bytes.size(), 24u);
        const bool banner = ad["format"] == "banner";
        EXPECT_EQ(BigEndian(bytes, 16), uint32_t(banner ? kAdBannerWidth : kAdInterstitialWidth));
        EXPECT_EQ(BigEndian(bytes, 20), uint32_t(banner ? kAdBannerHeight : kAdInterstitialHeight));
        if (ad["action"]["type"] == "url") {
            EXPECT_EQ(ad["action"]["url"], kAdLinkUrl);
            ++links;
            continue;
        }
        ASSERT_EQ(ad["action"]["type"], "catalogue");
        (banner ? banners : interstitials).insert(ad["action"]["preset"].get<std::string>());
    }
    EXPECT_EQ(banners, kits);
    EXPECT_EQ(interstitials, kits);
    EXPECT_EQ(links, 1);
}

}  // namespace
}  // namespace padkit
