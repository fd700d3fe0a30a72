#pragma once
// Occupies every worker of the pool until released, so work queued meanwhile (a decode, a
// recording's finish) waits for as many frames as the test wants.

#include <condition_variable>
#include <mutex>

#include "core/WorkerPool.h"

namespace enginetest {

class WorkerBlocker {
  public:
    WorkerBlocker() : _n(core::WorkerPool::Instance().ThreadCount()) {
        for (int i = 0; i < _n; ++i) {
            core::WorkerPool::Instance().Submit([this] {
                std::unique_lock lock(_m);
                ++_started;
                _cv.notify_all();
                _cv.wait(lock, [this] { return _released; });
                ++_finished;
                _cv.notify_all();
            });
        }
        std::unique_lock lock(_m);
        _cv.wait(lock, [&] { return _started == _n; });
    }
    // Waits until every blocked worker has let go of this object.
    ~WorkerBlocker() {
        Release();
        std::unique_lock lock(_m);
        _cv.wait(lock, [&] { return _finished == _n; });
    }
    void Release() {
        std::lock_guard lock(_m);
        _released = true;
        _cv.notify_all();
    }

  private:
    const int _n;
    std::mutex _m;
    std::condition_variable _cv;
    int _started = 0;
    int _finished = 0;
    bool _released = false;
};

}  // namespace enginetest
