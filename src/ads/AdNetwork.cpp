/*
 * Keeps the state that advert loads and taps share, and hands notices to a serial queue. Configure
 * has to come before Initialize and before any load, since both read the configuration as it is at
 * that moment. Taps arrive from the overlay through RunAction and go either to the browser or to
 * the catalogue handler.
 */
#include "ads/AdNetwork.h"

#include "ads/AdOverlay.h"
#include "core/Log.h"
#include "core/TestResets.h"
#include "core/WorkerPool.h"
#include "os/Browser.h"
#include "os/LogText.h"
#include "scene/SceneObject.h"

namespace ads {

AdNetwork& AdNetwork::Instance() {
    // Not deleted, so the pointer held by the reset hook stays valid.
    static AdNetwork* network = [] {
        auto* n = new AdNetwork();
        core::TestResets::Add([n] { n->Reset(); });
        return n;
    }();
    return *network;
}

AdNetwork::AdNetwork() : _notices(std::make_unique<core::SerialQueue>()) {}

void AdNetwork::Reset() {
    // Drained first, so that queued notices run before the state they may depend on is cleared.
    _notices->WaitIdle();
    _config = {};
    _catalogueHandler = nullptr;
    _rotation[0] = _rotation[1] = 0;
    AdOverlay::Release();
}

void AdNetwork::Configure(AdNetworkConfig config) {
    _config = std::move(config);
}

void AdNetwork::Initialize(InitializationHandler onComplete) {
    InitializationStatus status;
    const std::string& base = _config.baseUrl;
    // Looks at the scheme only and contacts no server. An empty address is not ready, yet the
    // handler is still told.
    status.ready =
        base.starts_with("http://") || base.starts_with("https://") || base.starts_with("file://");
    status.description = status.ready ? "house adverts from " + base + "/ads"
                                      : "no remote storage for house adverts";
    core::Log::Info("ads: initialising (" + status.description + ")");
    PostNotice([onComplete = std::move(onComplete), status] {
        if (onComplete)
            onComplete(status);
    });
}

void AdNetwork::PostNotice(std::function<void()> notice) {
    _notices->Submit(std::move(notice));
}

void AdNetwork::WaitForNotices() {
    _notices->WaitIdle();
}

void AdNetwork::SetCatalogueHandler(std::function<void(const std::string&)> handler) {
    _catalogueHandler = std::move(handler);
}

void AdNetwork::RunAction(const AdAction& action) {
    if (action.type == AdActionType::OpenUrl) {
        core::Log::Info("ads: advert tapped, opening " + os::LogText::Quoted(action.target));
        os::Browser::Open(action.target);
        return;
    }
    core::Log::Info("ads: advert tapped, catalogue at " + os::LogText::Quoted(action.target));
    if (_catalogueHandler)
        _catalogueHandler(action.target);
}

size_t AdNetwork::NextRotation(AdFormat format) {
    // Returns 0, 1, 2 and so on, separately for banners and for the other format; the value is not
    // wrapped here.
    return _rotation[format == AdFormat::Banner ? 0 : 1]++;
}

}  // namespace ads
