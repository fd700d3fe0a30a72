#pragma once
// The advertising service: a banner at the bottom of the main scene and paced interstitial
// adverts, through our ad network's client (src/ads). Every request carries the
// personalisation choice as "npa"; every interstitial decision is logged with the prefix
// "ADMOB ADS" and reported to analytics.
//
// All operations run on the main thread. The network's notices arrive on its notice
// thread: they write only the atomic waiting flag and the atomically published
// initialisation status, and hand everything else (analytics, the next load) to the main
// thread through core::Dispatcher::Post.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "ads/AdRequest.h"
#include "ads/BannerAd.h"
#include "ads/InitializationStatus.h"
#include "ads/InterstitialAd.h"
#include "core/Task.h"
#include "framework/Service.h"
#include "framework/ServiceInitResult.h"

namespace services {

class AdMobService : public framework::Service<AdMobService> {
  public:
    using Clock = std::chrono::system_clock;

    // The ad session starts now: the first interstitial waits FirstTimeInterstitialDelay.
    void SetStartSession();
    // Starts the network's initialisation and, on a device, waits until it reports that it
    // finished (DONE); in the development environment (--dev) completes at once with FAILED.
    core::Task<framework::ServiceInitResult> Initialize(bool isPersonalized);
    void SetPersonalizedMode(bool isPersonalized) { _isPersonalized = isPersonalized; }
    // The preset label of the kit being played; later requests skip its own house adverts.
    void SetCurrentKit(std::string label) { _currentKit = std::move(label); }

    // Replaces the banner with a new one for the banner unit; it shows itself once loaded.
    void LoadBanner();
    // Creates and loads an interstitial unless a loaded one exists.
    void LoadInterstitial();
    // Shows the interstitial if one is loaded and pacing allows; completes at once when
    // nothing is shown, else once the shown advert has opened.
    core::Task<void> ShowInterstitial(std::string placement);

    const std::shared_ptr<ads::BannerAd>& BannerView() const { return _bannerView; }
    const std::shared_ptr<ads::InterstitialAd>& Interstitial() const { return _interstitialAd; }
    std::shared_ptr<const ads::InitializationStatus> InitializationStatus() const;

  private:
    friend class framework::Service<AdMobService>;
    AdMobService();
    void Reset();
    ads::AdRequest CreateAdRequest(bool isPersonalized) const;
    // Points the network at the remote storage (the app's settings, else the content
    // directory's remote/ tree) unless it is configured already.
    void PrepareNetwork();

    void SetInitializationStatus(std::shared_ptr<const ads::InitializationStatus> status);

    // Written once by the network's notice thread, polled by the main thread. A plain
    // mutex, not std::atomic<std::shared_ptr>: libstdc++ 12 unlocks that one's internal
    // lock with a relaxed store after a load, which leaves the load's read unordered
    // with the next store (the thread sanitizer reports it as a race).
    mutable std::mutex _statusMutex;
    std::shared_ptr<const ads::InitializationStatus> _initializationStatus;
    std::shared_ptr<ads::BannerAd> _bannerView;
    std::shared_ptr<ads::InterstitialAd> _interstitialAd;
    Clock::time_point _startTime{};
    // The earliest time: the first request of a run passes the between rule.
    Clock::time_point _lastInterstitialTime = Clock::time_point::min();
    bool _isPersonalized = false;
    std::string _currentKit;
    std::atomic<bool> _waitingForOpen{false};
};

}  // namespace services
