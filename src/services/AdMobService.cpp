/*
 * Drives the ad network for one banner and one interstitial at a time. PrepareNetwork configures
 * the network on first need, Initialize waits for its status, and the load methods replace the
 * held advert with a fresh one. ShowInterstitial passes through four gates (an advert exists, it
 * is loaded, the session is old enough, the last showing is long enough ago) before it shows
 * anything. Closing an advert loads the next, so a later request can find one ready.
 */
#include "services/AdMobService.h"

#include <fmt/format.h>

#include "ads/AdNetwork.h"
#include "content/Addressables.h"
#include "content/ContentPath.h"
#include "core/Dispatcher.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/TestResets.h"
#include "framework/ToolBox.h"
#include "framework/Wait.h"
#include "os/AppInfo.h"
#include "os/DataDir.h"
#include "services/AnalyticsHelper.h"
#include "services/ShowCatalogueSignal.h"
#include "settings/GlobalSettings.h"

namespace services {
namespace {

constexpr const char* kInterstitial = "interstitial";

AdMobService::Clock::time_point Now() {
    return core::FrameClock::Instance().WallNow();
}

// Seconds from `from` to `to`, in doubles so that the earliest time point cannot overflow.
double SecondsBetween(AdMobService::Clock::time_point from, AdMobService::Clock::time_point to) {
    using Seconds = std::chrono::duration<double>;
    // Each side is converted to double seconds before subtracting. Subtracting the time points
    // first would overflow for Clock::time_point::min(), the value of _lastInterstitialTime before
    // any showing.
    return std::chrono::duration_cast<Seconds>(to.time_since_epoch()).count() -
           std::chrono::duration_cast<Seconds>(from.time_since_epoch()).count();
}

}  // namespace

AdMobService::AdMobService() {
    // Registers the reset hook, through which tests return this service to its starting state.
    core::TestResets::Add([this] { Reset(); });
}

std::shared_ptr<const ads::InitializationStatus> AdMobService::InitializationStatus() const {
    std::lock_guard lock(_statusMutex);
    return _initializationStatus;
}

void AdMobService::SetInitializationStatus(
    std::shared_ptr<const ads::InitializationStatus> status) {
    std::lock_guard lock(_statusMutex);
    _initializationStatus = std::move(status);
}

void AdMobService::Reset() {
    SetInitializationStatus(nullptr);
    // Destroyed explicitly before the pointers are dropped: BannerView() and Interstitial() hand
    // out shared pointers, so another holder could keep the object alive.
    if (_bannerView)
        _bannerView->Destroy();
    if (_interstitialAd)
        _interstitialAd->Destroy();
    _bannerView = nullptr;
    _interstitialAd = nullptr;
    _startTime = {};
    _lastInterstitialTime = Clock::time_point::min();
    _isPersonalized = false;
    _waitingForOpen = false;
}

void AdMobService::SetStartSession() {
    _startTime = Now();
}

void AdMobService::PrepareNetwork() {
    ads::AdNetwork& network = ads::AdNetwork::Instance();
    // A base URL already set marks the network as configured, so repeated calls change nothing and
    // a configuration made elsewhere wins.
    if (!network.Config().baseUrl.empty())
        return;
    ads::AdNetworkConfig config;
    config.baseUrl = settings::GlobalSettings::Instance().RemoteContentUrl;
    if (content::Addressables::HasDefault()) {
        const content::AddressableConfig& loader = content::Addressables::Default().Config();
        // The settings' URL has priority; the loader's local content directory serves only when
        // that is empty.
        if (config.baseUrl.empty() && !loader.contentDir.empty())
            config.baseUrl =
                content::ContentPath::FileUrl(std::filesystem::path(loader.contentDir) / "remote");
        config.cacheDir = loader.CacheDirOrDefault();
    }
    // Reached with an empty value when there is no default loader, or when its own choice was
    // empty.
    if (config.cacheDir.empty())
        config.cacheDir = (os::DataDir() / "content-cache").string();
    network.Configure(config);
    // Passes a catalogue request on as a signal, so the network needs no knowledge of the screens.
    network.SetCatalogueHandler([](const std::string& presetLabel) {
        framework::ToolBox::Signals().Send(ShowCatalogueSignal{presetLabel});
    });
}

core::Task<framework::ServiceInitResult> AdMobService::Initialize(bool isPersonalized) {
    _isPersonalized = isPersonalized;
    PrepareNetwork();
    // Runs on the network's notice thread, so it only publishes the status that the wait below
    // polls for.
    ads::AdNetwork::Instance().Initialize([this](const ads::InitializationStatus& status) {
        // Notice thread: the status is published whole, under the status mutex.
        SetInitializationStatus(std::make_shared<const ads::InitializationStatus>(status));
    });
    // Leaves before the wait, so _startTime keeps its earlier value here.
    if (os::AppInfo::IsDevelopmentEnvironment())
        co_return framework::ServiceInitResult::FAILED;
    auto initializing =
        framework::Wait::While([this] { return InitializationStatus() == nullptr; });
    co_await initializing;
    // The session delay counts from the end of initialisation, so time spent waiting for the
    // network does not use it up.
    _startTime = Now();
    co_return framework::ServiceInitResult::DONE;
}

ads::AdRequest AdMobService::CreateAdRequest(bool isPersonalized) const {
    ads::AdRequest request;
    // The flag is inverted: "npa" asks for non-personalised adverts, so a personalised request
    // carries "0".
    request.extras["npa"] = isPersonalized ? "0" : "1";
    request.currentKit = _currentKit;
    return request;
}

void AdMobService::LoadBanner() {
    PrepareNetwork();
    if (_bannerView)
        _bannerView->Destroy();
    const std::string& unit = settings::GlobalSettings::Instance().BannerId();
    // The personalisation choice is read at load time; a later SetPersonalizedMode affects the
    // next load, not this banner.
    ads::AdRequest request = CreateAdRequest(_isPersonalized);
    core::Log::Info(fmt::format("ADMOB ADS load banner {} npa={}", unit, request.Npa()));
    _bannerView = ads::BannerAd::Create(unit);
    _bannerView->Load(request);
}

void AdMobService::LoadInterstitial() {
    // A loaded advert is kept; one still loading or failed is destroyed and requested anew.
    if (_interstitialAd && _interstitialAd->IsLoaded())
        return;
    PrepareNetwork();
    if (_interstitialAd)
        _interstitialAd->Destroy();
    const std::string& unit = settings::GlobalSettings::Instance().InterstitialId();
    ads::AdRequest request = CreateAdRequest(_isPersonalized);
    core::Log::Info(fmt::format("ADMOB ADS load inter {} npa={}", unit, request.Npa()));
    _interstitialAd = ads::InterstitialAd::Create(unit);
    _interstitialAd->Load(request);
}

core::Task<void> AdMobService::ShowInterstitial(std::string placement) {
    core::Log::Info("ADMOB ADS try to show inter");
    if (!_interstitialAd) {
        // This request shows nothing, but it starts a load so that a later one may succeed.
        AnalyticsHelper::ADS_AVAILABLE(placement, kInterstitial, "not_initialized");
        core::Log::Info("ADMOB ADS show inter fail: not initialized");
        LoadInterstitial();
        co_return;
    }
    if (!_interstitialAd->IsLoaded()) {
        AnalyticsHelper::ADS_AVAILABLE(placement, kInterstitial, "not_loaded");
        core::Log::Info("ADMOB ADS show inter fail: not loaded");
        LoadInterstitial();
        co_return;
    }
    const settings::GlobalSettings& settings = settings::GlobalSettings::Instance();
    const Clock::time_point now = Now();
    const double sinceStart = SecondsBetween(_startTime, now);
    // With a delay of 60, a request 45 seconds into the session stops here; the advert stays
    // loaded for a later one.
    if (sinceStart < settings.FirstTimeInterstitialDelay) {
        core::Log::Info(
            fmt::format("ADMOB ADS show inter fail: start session delay is {0} but set {1}",
                        sinceStart, settings.FirstTimeInterstitialDelay));
        co_return;
    }
    // Before the first showing the last time is the earliest possible, so the gap is billions of
    // seconds and passes.
    const double sinceLast = SecondsBetween(_lastInterstitialTime, now);
    if (sinceLast < settings.InterstitialTimeBetween) {
        core::Log::Info(fmt::format("ADMOB ADS show inter fail: delay between is {0} but set {1}",
                                    sinceLast, settings.InterstitialTimeBetween));
        co_return;
    }
    core::Log::Info("ADMOB ADS show inter success!");
    // Must be set before Show: the opened notice comes from another thread and may arrive before
    // Show returns, and setting the flag afterwards would overwrite its false and leave the wait
    // hanging.
    _waitingForOpen = true;
    // Both run on the network's notice thread.
    _interstitialAd->SetOnOpened([this, placement] {
        _waitingForOpen = false;
        // Only the atomic flag is touched on the notice thread; analytics goes to the main thread.
        core::Dispatcher::Instance().Post(
            [placement] { AnalyticsHelper::ADS_STARTED(placement, kInterstitial, "start"); });
    });
    _interstitialAd->SetOnClosed([this, placement] {
        // The reload changes _interstitialAd, which belongs to the main thread, so it is posted
        // too.
        core::Dispatcher::Instance().Post([this, placement] {
            AnalyticsHelper::ADS_WATCHED(placement, kInterstitial, "closed");
            LoadInterstitial();
        });
    });
    // Spacing is measured from the start of a showing, not from its closing.
    _lastInterstitialTime = now;
    AnalyticsHelper::ADS_AVAILABLE(placement, kInterstitial, "success");
    // No opening is to be expected after a refused Show, so the flag is cleared and the wait below
    // ends.
    if (!_interstitialAd->Show())
        _waitingForOpen = false;
    auto opening = framework::Wait::While([this] { return _waitingForOpen.load(); });
    co_await opening;
}

}  // namespace services
