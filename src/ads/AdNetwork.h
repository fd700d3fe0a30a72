#pragma once
// AdNetwork: the client of our ad network. It is configured with the remote storage the
// house adverts come from, initialises with a completion notice, runs the action of a
// tapped advert, and owns the notice thread: the client's own thread on which every
// notice (initialisation finished, an interstitial opened or closed) is delivered, as a
// platform network SDK delivers them off the main thread. Handlers that touch main-thread
// state must hand that work to the main thread (core::Dispatcher::Post).
//
// Main thread, except where a function says otherwise.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ads/AdAction.h"
#include "ads/AdNetworkConfig.h"
#include "ads/HouseAdInventory.h"
#include "ads/InitializationStatus.h"

namespace core {
class SerialQueue;
}

namespace ads {

class AdNetwork {
  public:
    static AdNetwork& Instance();

    void Configure(AdNetworkConfig config);
    const AdNetworkConfig& Config() const { return _config; }

    using InitializationHandler = std::function<void(const InitializationStatus&)>;
    // Starts the initialisation; the handler runs on the notice thread once it finished.
    void Initialize(InitializationHandler onComplete);

    // Queues a notice on the notice thread (any thread).
    void PostNotice(std::function<void()> notice);
    // Blocks until every notice queued so far has run (tests, shutdown; not the main
    // thread of the app).
    void WaitForNotices();

    // What a tap on a catalogue advert does: gets the kit's preset label. Without one the
    // tap is only logged. URL adverts open in the browser.
    void SetCatalogueHandler(std::function<void(const std::string& presetLabel)> handler);
    void RunAction(const AdAction& action);

    // Which advert of a format the next load takes (they take turns).
    size_t NextRotation(AdFormat format);

  private:
    AdNetwork();
    void Reset();

    AdNetworkConfig _config;
    std::unique_ptr<core::SerialQueue> _notices;
    std::function<void(const std::string&)> _catalogueHandler;
    size_t _rotation[2] = {0, 0};
};

}  // namespace ads
