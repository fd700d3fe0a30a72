#pragma once
// Singleton<T>: one plain object of type T per process, created on first access under
// T's own lock and kept until the process ends. T derives from Singleton<T> and may keep
// its constructor private by befriending Singleton<T>.

#include <atomic>
#include <mutex>

namespace framework {

template <class T>
class Singleton {
  public:
    // Safe from any thread. A constructor that throws passes its failure to the caller and
    // leaves no instance behind, so the next access tries again.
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

  protected:
    Singleton() = default;

  private:
    static inline std::atomic<T*> instance{nullptr};
    static inline std::mutex Lock;
};

}  // namespace framework
