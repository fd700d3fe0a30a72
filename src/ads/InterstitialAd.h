#pragma once
// InterstitialAd: a full-screen advert for one ad unit, loaded first and shown on
// request. Its notices, "opened" (the advert was first drawn) and "closed" (the user
// closed it), are delivered on the ad network's notice thread, never on the main thread.
// One show per load: once shown it is no longer loaded. Main thread.

#include <functional>

#include "ads/AdObject.h"

namespace ads {

class InterstitialAd : public AdObject {
  public:
    using Notice = std::function<void()>;

    static std::shared_ptr<InterstitialAd> Create(std::string adUnitId);
    ~InterstitialAd() override;

    // The handlers a Show hands to its notices (set them before Show).
    void SetOnOpened(Notice handler) { _onOpened = std::move(handler); }
    void SetOnClosed(Notice handler) { _onClosed = std::move(handler); }

    // Shows the loaded advert over everything; false (and nothing shown) when not loaded.
    bool Show();
    bool IsShown() const;

  protected:
    explicit InterstitialAd(std::string adUnitId)
        : AdObject(AdFormat::Interstitial, std::move(adUnitId)) {}
    void OnDestroy() override;

  private:
    Notice _onOpened;
    Notice _onClosed;
};

}  // namespace ads
