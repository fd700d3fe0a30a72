#pragma once
// AdObject: what banners and interstitials share: an ad unit, a load that fetches one
// house advert on a worker (a newer load or Destroy makes an older one's result go
// unused), and the loaded state. Main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "ads/AdOverlay.h"
#include "ads/AdRequest.h"
#include "ads/HouseAdInventory.h"
#include "ads/HouseAdSource.h"

namespace ads {

class AdObject : public std::enable_shared_from_this<AdObject> {
  public:
    virtual ~AdObject();
    AdObject(const AdObject&) = delete;
    AdObject& operator=(const AdObject&) = delete;

    const std::string& AdUnitId() const { return _adUnitId; }
    AdFormat Format() const { return _format; }

    // Fetches an advert for the request. Logs the request (unit and "npa") and, when it
    // fails, one line with the reason; a failed load leaves the object not loaded.
    void Load(const AdRequest& request);
    bool IsLoaded() const { return _loaded != nullptr; }
    bool IsLoading() const { return _loading; }
    // Takes the advert off the screen and forgets it; later load results are dropped.
    void Destroy();
    bool IsDestroyed() const { return _destroyed; }

  protected:
    AdObject(AdFormat format, std::string adUnitId);
    virtual void OnLoaded() {}
    virtual void OnDestroy() {}
    const std::shared_ptr<const LoadedAdvert>& Loaded() const { return _loaded; }
    AdOverlay::Owner OwnerId() const { return _ownerId; }
    // The advert was used up (an interstitial is shown once): no longer loaded.
    void ClearLoaded() { _loaded = nullptr; }

  private:
    AdFormat _format;
    std::string _adUnitId;
    std::shared_ptr<const LoadedAdvert> _loaded;
    bool _loading = false;
    bool _destroyed = false;
    uint64_t _generation = 0;
    AdOverlay::Owner _ownerId;
};

}  // namespace ads
