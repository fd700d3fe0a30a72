// Loading house adverts from the local HTTP server: what is served is loaded and drawn;
// every kind of failure leaves no advert, one logged line and nothing on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "AdsFixture.h"
#include "ads/AdOverlay.h"
#include "ads/BannerAd.h"
#include "ads/InterstitialAd.h"
#include "content/ContentPath.h"
#include "core/Log.h"
#include "core/WorkerPool.h"
#include "support/ParamName.h"

namespace adstest {
namespace {

using Mode = testsupport::TestHttpServer::Mode;

// Follows one banner from request to removal. The test makes no separate call to show it: once
// loaded, it is expected to be on the screen.
TEST_F(AdsTest, ServedBannerIsLoadedAndFillsTheBottomBand) {
    ServeStandard();
    core::LogCapture log;
    auto banner = ads::BannerAd::Create("unit-banner");
    LoadAndWait(*banner, "1");
    ASSERT_TRUE(banner->IsLoaded());
    EXPECT_TRUE(banner->IsShown());
    EXPECT_TRUE(log.ContainsSubstring("request banner unit \"unit-banner\" npa=1"));

    uitest::RecordingCanvas canvas = Draw();
    auto images = canvas.Of("image");
    // A fatal check, because the lines below index images[0] and must not run on an empty list.
    ASSERT_EQ(images.size(), 1u);
    // Window pixels, y down: the band from 1760 to 1920.
    EXPECT_FLOAT_EQ(images[0].rect.x, 0);
    EXPECT_FLOAT_EQ(images[0].rect.y, 1920 - ads::AdOverlay::BANNER_HEIGHT);
    EXPECT_FLOAT_EQ(images[0].rect.w, 1080);
    EXPECT_FLOAT_EQ(images[0].rect.h, ads::AdOverlay::BANNER_HEIGHT);

    // Destroying it takes it off the screen.
    banner->Destroy();
    EXPECT_TRUE(Draw().Of("image").empty());
}

// The space in the unit name is deliberate: it has to reach the server as %20, which a name
// without special characters would not prove.
TEST_F(AdsTest, EveryRequestCarriesItsUnitAndNpaInTheQuery) {
    ServeStandard();
    for (const std::string npa : {"1", "0"}) {
        auto ad = ads::InterstitialAd::Create("unit inter");
        LoadAndWait(*ad, npa);
        EXPECT_TRUE(ad->IsLoaded());
    }
    std::vector<std::string> inventoryRequests;
    // The server also records requests for creatives, so only the inventory paths are kept. Both
    // loads must appear, in loop order, which shows that the inventory is fetched anew for each
    // load.
    for (const std::string& p : server.RequestedPaths())
        if (p.starts_with("/ads/inventory.json"))
            inventoryRequests.push_back(p);
    EXPECT_EQ(inventoryRequests,
              (std::vector<std::string>{"/ads/inventory.json?unit=unit%20inter&npa=1",
                                        "/ads/inventory.json?unit=unit%20inter&npa=0"}));
    // The creative came through the cache the second time.
    EXPECT_EQ(server.RequestCount("/ads/creatives/link.png"), 1);
}

// Loads through a file URL instead of HTTP. The inventory is a plain file here, so no server can
// record the npa value and the log is the place to check it.
TEST_F(AdsTest, FileStorageIsReadWithoutAQuery) {
    testsupport::TempDir remote;
    std::filesystem::create_directories(remote / "ads/creatives");
    for (const Advert& a : StandardAdverts()) {
        std::ofstream(remote / ("ads/" + a.creative), std::ios::binary)
            .write(reinterpret_cast<const char*>(a.bytes.data()), a.bytes.size());
    }
    // The temporary stream closes at the end of the statement, so the inventory is completely
    // written before the load reads it.
    std::ofstream(remote / "ads/inventory.json") << InventoryJson(StandardAdverts());
    config.baseUrl = content::ContentPath::FileUrl(remote.Path());
    ads::AdNetwork::Instance().Configure(config);
    core::LogCapture log;
    auto banner = ads::BannerAd::Create("unit-banner");
    LoadAndWait(*banner, "0");
    EXPECT_TRUE(banner->IsLoaded()) << ::testing::PrintToString(log.Texts(core::LogLevel::Warning));
    EXPECT_TRUE(log.ContainsSubstring("npa=0"));
}

// One way for a load to fail. The arrange step runs on the fixture's server inside the test,
// before the banner is created, so each case starts from its own server state.
struct FailureCase {
    std::string name;
    std::function<void(testsupport::TestHttpServer&)> arrange;
    std::string reason;  // part of the logged line
};

class AdLoadFails : public AdsTest, public ::testing::WithParamInterface<FailureCase> {};

// The same checks run for every case. The count of warnings is a fatal check since warnings[0] is
// read next; that line must start with the fixed text naming the unit and contain the case's
// reason somewhere.
TEST_P(AdLoadFails, LeavesNoAdvertLogsOnceAndShowsNothing) {
    GetParam().arrange(server);
    core::LogCapture log;
    auto banner = ads::BannerAd::Create("unit-banner");
    LoadAndWait(*banner);
    EXPECT_FALSE(banner->IsLoaded());
    EXPECT_FALSE(banner->IsShown());
    auto warnings = log.Texts(core::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
    EXPECT_TRUE(warnings[0].starts_with("ads: no banner advert for unit \"unit-banner\": "))
        << warnings[0];
    EXPECT_NE(warnings[0].find(GetParam().reason), std::string::npos) << warnings[0];
    EXPECT_TRUE(Draw().Of("image").empty());
    // Nothing half-written stays in the cache.
    for (const auto& entry : std::filesystem::directory_iterator(cache.Path()))
        EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
}

// The standard adverts with the banner's creative bytes replaced.
std::function<void(testsupport::TestHttpServer&)> BannerBytes(std::vector<uint8_t> bytes) {
    // The bytes are captured by value because the returned function runs later, when the argument
    // of the factory is gone.
    return [bytes](testsupport::TestHttpServer& s) {
        auto adverts = StandardAdverts();
        // Entry 0 is the banner. Its bytes are replaced before the adverts are served, and the
        // cases using this expect complaints about the image, not about its hash.
        adverts[0].bytes = bytes;
        Serve(s, adverts);
    };
}

// The standard adverts, with one path answering in a mode.
std::function<void(testsupport::TestHttpServer&)> Answer(std::string path, Mode mode) {
    return [path, mode](testsupport::TestHttpServer& s) {
        Serve(s, StandardAdverts());
        s.SetMode(path, mode);
    };
}

// Serves any text as the inventory. SetFile comes after Serve so that this text replaces the
// standard inventory while the creatives stay available.
std::function<void(testsupport::TestHttpServer&)> Inventory(std::string text) {
    return [text](testsupport::TestHttpServer& s) {
        Serve(s, StandardAdverts());
        s.SetFile("/ads/inventory.json", std::vector<uint8_t>(text.begin(), text.end()));
    };
}

// Cases run from the connection through the inventory to the creative. The oversized inventory is
// 300 * 1024 = 307200 spaces, which is not valid JSON either; expecting "too large" pins down that
// the size is judged first.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdLoadFails,
    ::testing::Values(
        FailureCase{"server down", [](auto& s) { s.Stop(); }, "connect failed"},
        FailureCase{"slow server", Answer("/ads/inventory.json", Mode::Stall), "timed out"},
        FailureCase{"inventory 404", Answer("/ads/inventory.json", Mode::NotFound),
                    "HTTP status 404"},
        FailureCase{"inventory 500", Answer("/ads/inventory.json", Mode::ServerError),
                    "HTTP status 500"},
        FailureCase{"bad json", Inventory("{\"version\": 1, \"adverts\": ["), "not valid JSON"},
        FailureCase{"wrong types", Inventory(R"({"version": 1, "adverts": [{"id": 5}]})"),
                    "adverts[0].id: wrong type"},
        FailureCase{"inventory over the size limit", Inventory(std::string(300 * 1024, ' ')),
                    "too large"},
        FailureCase{"no banner in the inventory",
                    [](auto& s) {
                        auto adverts = StandardAdverts();
                        // Removing the first advert, the banner, leaves an inventory that can be
                        // read but has nothing for this format.
                        adverts.erase(adverts.begin());
                        Serve(s, adverts);
                    },
                    "no banner adverts"},
        FailureCase{"creative missing", Answer("/ads/creatives/house-banner.png", Mode::NotFound),
                    "HTTP status 404"},
        FailureCase{"creative corrupted in transit",
                    Answer("/ads/creatives/house-banner.png", Mode::Corrupt), "SHA-256 mismatch"},
        FailureCase{"bad png bytes", BannerBytes(std::vector<uint8_t>(200, 0x42)),
                    "not a PNG file"},
        FailureCase{"png too wide", BannerBytes(PngBytes(4000, 2, 0xffffff)), "4000x2 pixels"},
        FailureCase{"png cut after its header", BannerBytes([] {
                        auto b = PngBytes(108, 16, 0xffffff);
                        // A PNG signature takes 8 bytes and its header chunk 25, so 40 bytes keep
                        // the size readable (108 by 16) and stop 7 bytes into the next chunk.
                        b.resize(40);
                        return b;
                    }()),
                    "creatives/house-banner.png"}),
    [](const auto& info) { return testsupport::ParamName(info.param.name); });

// Here the creative arrives intact and the inventory is what disagrees, unlike the case where the
// bytes are corrupted on the way.
TEST_F(AdsTest, HashMismatchInTheInventoryIsNeverShown) {
    auto adverts = StandardAdverts();
    Serve(adverts);
    // The inventory promises other bytes of the same size.
    std::string json = InventoryJson(adverts);
    const std::string real = Sha256(adverts[0].bytes);
    std::string other = real;
    // Changes one digit and keeps the length: a leading 'a' becomes 'b' and anything else becomes
    // 'a', so the result differs whatever the real hash is.
    other[0] = other[0] == 'a' ? 'b' : 'a';
    // If the inventory did not contain the hash in this form, find would return npos and replace
    // would throw, so the test cannot go on with an unchanged inventory.
    json.replace(json.find(real), real.size(), other);
    server.SetFile("/ads/inventory.json", std::vector<uint8_t>(json.begin(), json.end()));
    core::LogCapture log;
    auto banner = ads::BannerAd::Create("unit-banner");
    LoadAndWait(*banner);
    EXPECT_FALSE(banner->IsLoaded());
    EXPECT_TRUE(log.ContainsSubstring("SHA-256 mismatch"));
    EXPECT_TRUE(Draw().Of("image").empty());
}

TEST_F(AdsTest, ALaterLoadOrDestroyDropsAnEarlierResult) {
    ServeStandard();
    // The creative is held back until OpenGate, which puts Destroy in the middle of a load.
    server.SetMode("/ads/creatives/house-banner.png", Mode::Gated);
    auto banner = ads::BannerAd::Create("unit-banner");
    ads::AdRequest request;
    banner->Load(request);
    banner->Destroy();
    server.OpenGate();
    // The workers must finish first and the frames run after them, to give a late result its
    // chance to arrive. Checking sooner could pass merely because nothing had been delivered yet.
    core::WorkerPool::Instance().WaitIdle(std::chrono::seconds(30));
    Frames(2);
    EXPECT_FALSE(banner->IsLoaded());
    EXPECT_FALSE(banner->IsLoading());
    EXPECT_TRUE(Draw().Of("image").empty());
}

TEST_F(AdsTest, AdvertsForTheKitBeingPlayedAreSkippedWhileOthersExist) {
    // Builds a banner tied to a kit by the preset in its action: "trap" gives {"type":
    // "catalogue", "preset": "trap"}. That value is what can match the request's currentKit.
    const auto kitBanner = [](const std::string& kit, uint32_t rgb) {
        return Advert{kit + "-banner", "banner", "creatives/" + kit + ".png",
                      PngBytes(108, 16, rgb),
                      R"({"type": "catalogue", "preset": ")" + kit + R"("})"};
    };
    ads::AdRequest playingHouse;
    playingHouse.currentKit = "house";
    Serve({kitBanner("house", 0x111111), kitBanner("trap", 0x222222)});
    {
        // Every turn of the rotation offers the other kit, never the one being played.
        core::LogCapture log;
        // With two adverts in the inventory, four loads go past a full turn of the rotation, so
        // one lucky pick cannot hide a missing skip.
        for (int i = 0; i < 4; ++i) {
            auto banner = ads::BannerAd::Create("unit-banner");
            LoadAndWait(*banner, playingHouse);
            EXPECT_TRUE(banner->IsLoaded());
        }
        EXPECT_TRUE(log.ContainsSubstring("loaded advert \"trap-banner\""));
        EXPECT_FALSE(log.ContainsSubstring("loaded advert \"house-banner\""));
    }
    // An inventory of nothing else still shows the kit's own advert rather than none.
    Serve({kitBanner("house", 0x111111)});
    // The same request now meets only the advert it would otherwise skip, and the load must still
    // succeed.
    auto only = ads::BannerAd::Create("unit-banner");
    LoadAndWait(*only, playingHouse);
    EXPECT_TRUE(only->IsLoaded());
}

}  // namespace
}  // namespace adstest
