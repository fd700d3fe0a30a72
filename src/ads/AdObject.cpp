/*
 * Runs the life of one advert from request to destruction. Load takes a new generation number,
 * fetches on a worker and, on completion, stores the advert and calls OnLoaded, unless a newer
 * Load or Destroy has changed the number meanwhile.
 */
#include "ads/AdObject.h"

#include <atomic>

#include "ads/AdNetwork.h"
#include "core/Async.h"
#include "core/Log.h"
#include "os/LogText.h"

namespace ads {
namespace {
// Starts at 1 because the overlay uses 0 for "no owner".
std::atomic<AdOverlay::Owner> g_nextOwner{1};
}

AdObject::AdObject(AdFormat format, std::string adUnitId)
    : _format(format), _adUnitId(std::move(adUnitId)), _ownerId(g_nextOwner++) {}

AdObject::~AdObject() = default;

void AdObject::Load(const AdRequest& request) {
    if (_destroyed)
        return;
    const uint64_t generation = ++_generation;
    _loaded = nullptr;
    _loading = true;
    AdNetwork& network = AdNetwork::Instance();
    core::Log::Infof("ads: request {} unit \"{}\" npa={}", AdFormatName(_format), _adUnitId,
                     request.Npa());
    // Everything is captured by value, and the rotation is taken now, so the worker never touches
    // this object.
    auto fetch = [config = network.Config(), format = _format, unit = _adUnitId, request,
                  rotation = network.NextRotation(_format)] {
        return std::make_shared<const LoadedAdvert>(
            HouseAdSource::Fetch(config, format, unit, request, rotation));
    };
    auto task = core::RunOnWorker(fetch);
    // Weak, so a running load does not keep the object alive. The object must be held by a
    // shared_ptr, or the result is dropped.
    std::weak_ptr<AdObject> weak = weak_from_this();
    task.OnCompleted([weak, generation, task] {
        auto self = weak.lock();
        if (!self || self->_destroyed || generation != self->_generation)
            return;
        self->_loading = false;
        if (task.IsFailed()) {
            // The reason may quote the inventory or the server: kept short and printable.
            core::Log::Warningf("ads: no {} advert for unit \"{}\": {}",
                                AdFormatName(self->_format), self->_adUnitId,
                                os::LogText::Escaped(core::DescribeException(task.Error()), 400));
            return;
        }
        self->_loaded = task.Result();
        core::Log::Infof("ads: {} unit \"{}\" loaded advert \"{}\"", AdFormatName(self->_format),
                         self->_adUnitId, self->_loaded->ad.id);
        self->OnLoaded();
    });
}

void AdObject::Destroy() {
    if (_destroyed)
        return;
    _destroyed = true;
    ++_generation;
    _loading = false;
    // Called before the advert is released, so a subclass can still read Loaded().
    OnDestroy();
    _loaded = nullptr;
}

}  // namespace ads
