#pragma once
// The running load of every raw-bytes asset carrying a label: its progress (0..1, as
// the bytes arrive), its status and failure reason, the loaded assets, and a task that
// completes on the main thread when every asset has either loaded or failed.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/ResourceProvider.h"
#include "core/Task.h"

namespace content {

enum class OperationStatus { None, Succeeded, Failed };

// "None" (still running), "Succeeded", "Failed".
const char* OperationStatusName(OperationStatus status);

class LabelLoadOperation {
  public:
    explicit LabelLoadOperation(std::string label);
    LabelLoadOperation(const LabelLoadOperation&) = delete;
    LabelLoadOperation& operator=(const LabelLoadOperation&) = delete;

    const std::string& Label() const { return _label; }

    // Fraction of the label's bytes obtained so far, 0..1; never decreases; 1 only once
    // the operation succeeded (at most 0.999 before, and after a failure).
    float PercentComplete() const;
    uint64_t TotalBytes() const { return _totalBytes; }
    uint64_t ReceivedBytes() const;

    OperationStatus Status() const { return _status; }
    bool IsDone() const { return _status != OperationStatus::None; }
    // Why the operation failed (the first failure); empty otherwise.
    const std::string& Error() const { return _error; }

    // Completes (never fails) with the final status, on the main thread.
    core::Task<OperationStatus> Completion() const { return _done.GetTask(); }

    // The loaded assets by key (after success).
    const std::map<std::string, BytesPtr>& Assets() const { return _assets; }
    BytesPtr Asset(const std::string& key) const;

    // Lets go of the loaded assets held by this operation.
    void Release() { _assets.clear(); }

    // Loader side: one asset of the label, its catalogued size and the counter its
    // provider advances.
    void Track(uint64_t size, std::shared_ptr<const std::atomic<uint64_t>> received);
    void Finish(std::map<std::string, BytesPtr> assets, std::string error);

  private:
    struct Part {
        uint64_t size;
        std::shared_ptr<const std::atomic<uint64_t>> received;
    };
    std::string _label;
    std::vector<Part> _parts;
    uint64_t _totalBytes = 0;
    OperationStatus _status = OperationStatus::None;
    std::string _error;
    std::map<std::string, BytesPtr> _assets;
    core::TaskSource<OperationStatus> _done;
};

}  // namespace content
