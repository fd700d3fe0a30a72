#pragma once
// Bounded lock-free single-producer single-consumer ring of plain values: the main thread
// stages commands and commits them in batches, the mixer thread pops them. A batch becomes
// visible to the consumer as a whole. Never allocates after construction.

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace mixer {

template <class T>
class SpscQueue {
    static_assert(std::is_trivially_copyable_v<T>, "commands are plain values");

  public:
    explicit SpscQueue(size_t capacityPow2)
        : _mask(capacityPow2 - 1), _items(new T[capacityPow2]) {}

    // Producer side: adds an item without handing it over yet. False when full.
    bool Stage(const T& item) {
        const size_t head = _staged;
        if (head - _tailCache > _mask) {
            _tailCache = _tail.load(std::memory_order_acquire);
            if (head - _tailCache > _mask)
                return false;
        }
        _items[head & _mask] = item;
        _staged = head + 1;
        return true;
    }

    // Producer side: hands every staged item over at once; the consumer sees all of them
    // or none.
    void Commit() { _head.store(_staged, std::memory_order_release); }

    bool Push(const T& item) {
        if (!Stage(item))
            return false;
        Commit();
        return true;
    }

    // Consumer side. False when empty.
    bool Pop(T* item) {
        size_t tail = _tail.load(std::memory_order_relaxed);
        if (tail == _headCache) {
            _headCache = _head.load(std::memory_order_acquire);
            if (tail == _headCache)
                return false;
        }
        *item = _items[tail & _mask];
        _tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    size_t Capacity() const { return _mask + 1; }

  private:
    const size_t _mask;
    std::unique_ptr<T[]> _items;
    alignas(64) std::atomic<size_t> _head{0};  // committed
    size_t _staged = 0;                        // producer only: staged, not yet committed
    size_t _tailCache = 0;                     // producer's view of _tail
    alignas(64) std::atomic<size_t> _tail{0};
    size_t _headCache = 0;  // consumer's view of _head
};

}  // namespace mixer
