/*
 * Builds the world the ad tests run in and takes it down again. Adverts become an inventory JSON
 * plus PNG files on a local server, and SetUp points the ad network at that server with an empty
 * cache. A test serves first, then loads, running frames until the load ends, and draws onto a
 * recording canvas. The network, worker pool and overlay are shared by the process, so TearDown
 * has to quiet them before the next test.
 */
#include "AdsFixture.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>

#include "ads/AdOverlay.h"
#include "content/Sha256.h"
#include "core/MainLoop.h"
#include "core/WorkerPool.h"
#include "gfx/Image.h"
#include "support/RealWork.h"

namespace adstest {

// Takes rgb as 0xRRGGBB and makes it opaque: 0x3C78FF gives the bytes 60, 120, 255, 255 for each
// pixel. The picture goes through a temporary file because SavePng writes to a path.
std::vector<uint8_t> PngBytes(int width, int height, uint32_t rgb) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = (rgb >> 16) & 0xff;
        rgba[i + 1] = (rgb >> 8) & 0xff;
        rgba[i + 2] = rgb & 0xff;
        rgba[i + 3] = 0xff;
    }
    testsupport::TempDir dir;
    const std::string path = (dir / "c.png").string();
    gfx::Image::FromRgba(width, height, std::move(rgba))->SavePng(path);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Sha256(const std::vector<uint8_t>& bytes) {
    return content::Sha256::Hex(bytes.data(), bytes.size());
}

// The action goes in as raw JSON and the other texts unescaped, so ids and paths must hold no
// quotes. Hash and size come from the real bytes.
std::string InventoryJson(const std::vector<Advert>& adverts) {
    std::string items;
    for (const Advert& a : adverts) {
        if (!items.empty())
            items += ",";
        items += fmt::format(
            R"({{"id": "{}", "format": "{}", "creative": "{}", "sha256": "{}", "size": {}, "action": {}}})",
            a.id, a.format, a.creative, Sha256(a.bytes), a.bytes.size(), a.actionJson);
    }
    return R"({"version": 1, "adverts": [)" + items + "]}";
}

void AdsTest::SetUp() {
    UiTest::SetUp();
    config.baseUrl = server.BaseUrl();
    config.cacheDir = cache.Str();
    config.connectTimeoutMs = 1000;
    config.totalTimeoutMs = 1500;
    ads::AdNetwork::Instance().Configure(config);
}

// The order matters: workers can still raise notices, and notices can still touch the test, so
// both are drained before the overlay and renderer go.
void AdsTest::TearDown() {
    server.Stop();
    core::WorkerPool::Instance().WaitIdle(std::chrono::seconds(30));
    ads::AdNetwork::Instance().WaitForNotices();
    ads::AdOverlay::Release();
    renderer.reset();
    UiTest::TearDown();
}

std::vector<Advert> StandardAdverts() {
    return {
        {"house-banner", "banner", "creatives/house-banner.png", PngBytes(108, 16, kBannerRgb),
         R"({"type": "catalogue", "preset": "house"})"},
        {"link-interstitial", "interstitial", "creatives/link.png",
         PngBytes(54, 96, kInterstitialRgb), R"({"type": "url", "url": "https://loopgrid.app/"})"},
    };
}

void Serve(testsupport::TestHttpServer& server, const std::vector<Advert>& adverts) {
    const std::string json = InventoryJson(adverts);
    server.SetFile("/ads/inventory.json", std::vector<uint8_t>(json.begin(), json.end()));
    for (const Advert& a : adverts)
        server.SetFile("/ads/" + a.creative, a.bytes);
}

void AdsTest::LoadAndWait(ads::AdObject& ad, const std::string& npa) {
    ads::AdRequest request;
    request.extras["npa"] = npa;
    LoadAndWait(ad, request);
}

void AdsTest::LoadAndWait(ads::AdObject& ad, const ads::AdRequest& request) {
    ad.Load(request);
    ASSERT_TRUE(testsupport::RunFramesUntil([&] { return !ad.IsLoading(); }, [this] { Frame(); }));
}

void AdsTest::RunSeconds(double seconds) {
    // Rounds to the nearest frame at 60 a second: 0.2 s is 12 frames.
    const int frames = static_cast<int>(seconds * 60 + 0.5);
    Frames(frames);
}

uitest::RecordingCanvas AdsTest::Draw() {
    // A fresh canvas for each call, so it holds this frame's drawing alone.
    uitest::RecordingCanvas canvas(1080, 1920);
    renderer->DrawFrame(canvas);
    return canvas;
}

}  // namespace adstest
