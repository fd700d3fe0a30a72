// What the ad network logs when the server sends something that is not an inventory:
// one warning whose quoted server text is printable and short, however long or binary
// the reply was.

#include <gtest/gtest.h>

#include <algorithm>

#include "AdsFixture.h"
#include "ads/BannerAd.h"
#include "core/Log.h"

namespace adstest {
namespace {

TEST_F(AdsTest, AnUnreadableInventoryIsLoggedPrintableAndShort) {
    std::vector<uint8_t> binary(3000);
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<uint8_t>((i * 37) & 0xff);
    std::string longKey = "{\"" + std::string(60000, 'k') + "\": 1";
    const struct {
        const char* name;
        std::vector<uint8_t> body;
    } cases[] = {
        {"binary", binary},
        {"a long key", std::vector<uint8_t>(longKey.begin(), longKey.end())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetFile("/ads/inventory.json", c.body);
        core::LogCapture log;
        auto banner = ads::BannerAd::Create("unit-banner");
        LoadAndWait(*banner);
        EXPECT_FALSE(banner->IsLoaded());
        auto warnings = log.Texts(core::LogLevel::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        const std::string& line = warnings[0];
        EXPECT_TRUE(line.starts_with("ads: no banner advert for unit \"unit-banner\": ")) << line;
        EXPECT_LT(line.size(), 600u);
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char ch) {
            return ch >= 0x20 && ch < 0x7f;
        })) << line;
    }
}

}  // namespace
}  // namespace adstest
