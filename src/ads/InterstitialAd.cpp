/*
 * Hands a loaded advert to the overlay for a single show and passes its events on: the overlay
 * calls the opened or closed callback, which posts the handler to the ad network's notices. Hiding
 * goes by OwnerId(), so another unit's interstitial stays.
 */
#include "ads/InterstitialAd.h"

#include "ads/AdNetwork.h"
#include "core/Log.h"

namespace ads {

std::shared_ptr<InterstitialAd> InterstitialAd::Create(std::string adUnitId) {
    return std::shared_ptr<InterstitialAd>(new InterstitialAd(std::move(adUnitId)));
}

InterstitialAd::~InterstitialAd() {
    if (AdOverlay* overlay = AdOverlay::Existing())
        overlay->HideInterstitial(OwnerId());
}

bool InterstitialAd::Show() {
    if (!IsLoaded()) {
        core::Log::Warningf("ads: interstitial unit \"{}\" is not loaded; nothing shown",
                            AdUnitId());
        return false;
    }
    // The notices carry copies of the handlers as they are now, so the notice thread never
    // reads a member the main thread may be replacing.
    auto opened = [handler = _onOpened] {
        // The handler is copied again into the posted notice, which therefore does not depend on
        // this ad still existing. An unset handler makes the notice do nothing.
        AdNetwork::Instance().PostNotice([handler] {
            if (handler)
                handler();
        });
    };
    auto closed = [handler = _onClosed] {
        AdNetwork::Instance().PostNotice([handler] {
            if (handler)
                handler();
        });
    };
    // Taken before ClearLoaded, so this pointer keeps the advert alive for the call below. Another
    // Show needs a new load first.
    std::shared_ptr<const LoadedAdvert> advert = Loaded();
    ClearLoaded();
    AdOverlay::Get().ShowInterstitial(OwnerId(), advert->creative, advert->ad.action, opened,
                                      closed);
    return true;
}

bool InterstitialAd::IsShown() const {
    AdOverlay* overlay = AdOverlay::Existing();
    return overlay && overlay->InterstitialShown() && overlay->InterstitialOwner() == OwnerId();
}

void InterstitialAd::OnDestroy() {
    if (AdOverlay* overlay = AdOverlay::Existing())
        overlay->HideInterstitial(OwnerId());
}

}  // namespace ads
