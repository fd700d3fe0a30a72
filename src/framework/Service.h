#pragma once
// Service<T>: a plain object of type T per process, created on first access under T's
// own lock, that the app brings up through T's own asynchronous Initialize (declared by
// T with the arguments it needs, giving a ServiceInitResult).

#include <atomic>
#include <mutex>

#include "framework/ServiceInitResult.h"

namespace framework {

template <class T>
class Service {
  public:
    // Safe from any thread; at most one instance is ever created. A constructor that
    // throws passes its failure to the caller and leaves no instance behind.
    static T& Instance() {
        T* p = instance.load(std::memory_order_acquire);
        if (p)
            return *p;
        std::lock_guard guard(Lock);
        p = instance.load(std::memory_order_relaxed);
        if (!p) {
            p = new T();
            instance.store(p, std::memory_order_release);
        }
        return *p;
    }

    ServiceInitResult InitResult() const { return _initResult; }

  protected:
    Service() = default;
    ServiceInitResult _initResult = ServiceInitResult::DONE;

  private:
    static inline std::atomic<T*> instance{nullptr};
    static inline std::mutex Lock;
};

}  // namespace framework
