#pragma once
// The ads tests' world: a fresh scene, a local HTTP server holding an inventory and its
// creatives (PNGs made by the test), the ad network pointed at it, and a recording canvas
// to see what the overlay draws.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ads/AdNetwork.h"
#include "ads/AdObject.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "ui/UiRenderer.h"
#include "ui/UiTestSupport.h"

namespace adstest {

// A one-colour PNG.
std::vector<uint8_t> PngBytes(int width, int height, uint32_t rgb);
std::string Sha256(const std::vector<uint8_t>& bytes);

struct Advert {
    std::string id;
    std::string format;  // "banner" / "interstitial"
    std::string creative;
    std::vector<uint8_t> bytes;
    std::string actionJson;  // the "action" object
};

std::string InventoryJson(const std::vector<Advert>& adverts);

inline constexpr uint32_t kBannerRgb = 0x3C78FF;
inline constexpr uint32_t kInterstitialRgb = 0xFF4D5E;

// The banner (catalogue at "house") and the interstitial (a link) under /ads/.
std::vector<Advert> StandardAdverts();
void Serve(testsupport::TestHttpServer& server, const std::vector<Advert>& adverts);

class AdsTest : public uitest::UiTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    void Serve(const std::vector<Advert>& adverts) { adstest::Serve(server, adverts); }
    void ServeStandard() { Serve(StandardAdverts()); }

    // Loads and runs frames until the load has finished (or the wall-clock deadline).
    void LoadAndWait(ads::AdObject& ad, const std::string& npa = "1");
    void LoadAndWait(ads::AdObject& ad, const ads::AdRequest& request);
    // One frame of the app: clock, dispatcher, components.
    void Frame() { Frames(1); }
    void RunSeconds(double seconds);
    uitest::RecordingCanvas Draw();

    testsupport::TestHttpServer server;
    testsupport::TempDir cache;
    ads::AdNetworkConfig config;
    std::unique_ptr<ui::UiRenderer> renderer = std::make_unique<ui::UiRenderer>();
};

}  // namespace adstest
