/*
 * Shows a banner when its load succeeds and hides it when the ad is destroyed, under OwnerId() so
 * another unit's banner stays; hiding asks Existing(), which creates no overlay just for that.
 */
#include "ads/BannerAd.h"

namespace ads {

std::shared_ptr<BannerAd> BannerAd::Create(std::string adUnitId) {
    return std::shared_ptr<BannerAd>(new BannerAd(std::move(adUnitId)));
}

BannerAd::~BannerAd() {
    if (AdOverlay* overlay = AdOverlay::Existing())
        overlay->HideBanner(OwnerId());
}

void BannerAd::OnLoaded() {
    AdOverlay::Get().ShowBanner(OwnerId(), Loaded()->creative, Loaded()->ad.action);
}

void BannerAd::OnDestroy() {
    if (AdOverlay* overlay = AdOverlay::Existing())
        overlay->HideBanner(OwnerId());
}

bool BannerAd::IsShown() const {
    AdOverlay* overlay = AdOverlay::Existing();
    return overlay && overlay->BannerShown() && overlay->BannerOwner() == OwnerId();
}

}  // namespace ads
