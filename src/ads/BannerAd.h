#pragma once
// BannerAd: a banner for one ad unit. Created with Create; once a load succeeds it shows
// itself in the bottom band of the overlay, replacing whatever banner was there. Main
// thread.

#include "ads/AdObject.h"

namespace ads {

class BannerAd : public AdObject {
  public:
    static std::shared_ptr<BannerAd> Create(std::string adUnitId);
    ~BannerAd() override;
    // Shown on the overlay now.
    bool IsShown() const;

  protected:
    explicit BannerAd(std::string adUnitId) : AdObject(AdFormat::Banner, std::move(adUnitId)) {}
    void OnLoaded() override;
    void OnDestroy() override;
};

}  // namespace ads
