/*
 * Keeps the state of one label's load and works out its progress. The loader calls Track for the
 * assets and Finish once at the end; readers poll the percentage or wait on the task. Progress is
 * summed on demand from counters shared with the providers.
 */
#include "content/LabelLoadOperation.h"

#include <algorithm>

namespace content {
namespace {
constexpr double kBeforeComplete = 0.999;
}  // namespace

const char* OperationStatusName(OperationStatus status) {
    switch (status) {
        case OperationStatus::None:
            return "None";
        case OperationStatus::Succeeded:
            return "Succeeded";
        case OperationStatus::Failed:
            return "Failed";
    }
    return "None";
}

LabelLoadOperation::LabelLoadOperation(std::string label) : _label(std::move(label)) {}

void LabelLoadOperation::Track(uint64_t size,
                               std::shared_ptr<const std::atomic<uint64_t>> received) {
    // Track the assets before progress is shown: a later one raises the total and pulls the
    // fraction down.
    _parts.push_back(Part{size, std::move(received)});
    _totalBytes += size;
}

uint64_t LabelLoadOperation::ReceivedBytes() const {
    uint64_t sum = 0;
    // A counter above its catalogued size is capped, so 130 received of 100 counts as 100 and
    // can't hide bytes another asset still lacks.
    for (const auto& p : _parts)
        sum += std::min(p.size, p.received->load(std::memory_order_relaxed));
    return sum;
}

float LabelLoadOperation::PercentComplete() const {
    if (_status == OperationStatus::Succeeded)
        return 1.0f;
    // Avoids dividing by zero; a label of empty assets reads 0 until it succeeds.
    if (_totalBytes == 0)
        return 0.0f;
    const double f = static_cast<double>(ReceivedBytes()) / static_cast<double>(_totalBytes);
    // Every byte may have arrived while the last check is still running or has failed:
    // only success reads as complete.
    return static_cast<float>(std::clamp(f, 0.0, kBeforeComplete));
}

BytesPtr LabelLoadOperation::Asset(const std::string& key) const {
    auto it = _assets.find(key);
    return it == _assets.end() ? nullptr : it->second;
}

void LabelLoadOperation::Finish(std::map<std::string, BytesPtr> assets, std::string error) {
    // The first result stands, and the task is completed once.
    if (IsDone())
        return;
    if (error.empty()) {
        _assets = std::move(assets);
        _status = OperationStatus::Succeeded;
    } else {
        _error = std::move(error);
        _status = OperationStatus::Failed;
    }
    // Comes last, so whoever the task wakes finds the status, assets and error already set.
    _done.SetResult(_status);
}

}  // namespace content
