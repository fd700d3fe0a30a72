#pragma once
// A bounded lock-free queue of MIDI messages from any number of producer threads (the MIDI
// library's callback threads, one per open port) to one consumer (the main thread). A
// full queue drops the message and counts it: a flood of bytes never grows memory and
// never makes a producer wait. Vyukov's bounded queue: each cell carries a sequence number
// that tells producers and the consumer whose turn it is.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "midi/MidiMessage.h"

namespace midi {

class MessageQueue {
  public:
    // capacity is rounded up to a power of two.
    explicit MessageQueue(size_t capacity = 1024) {
        size_t n = 1;
        while (n < capacity)
            n <<= 1;
        _mask = n - 1;
        _cells = std::make_unique<Cell[]>(n);
        for (size_t i = 0; i < n; ++i)
            _cells[i].sequence.store(i, std::memory_order_relaxed);
    }

    // Any thread. False (and the message counted as dropped) when full.
    bool Push(const MidiMessage& message) {
        size_t pos = _tail.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = _cells[pos & _mask];
            const size_t seq = cell.sequence.load(std::memory_order_acquire);
            const intptr_t diff = static_cast<intptr_t>(seq) - static_cast<intptr_t>(pos);
            if (diff == 0) {
                if (_tail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.message = message;
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                _dropped.fetch_add(1, std::memory_order_relaxed);
                return false;
            } else {
                pos = _tail.load(std::memory_order_relaxed);
            }
        }
    }

    // The one consumer thread. False when empty.
    bool Pop(MidiMessage& out) {
        Cell& cell = _cells[_head & _mask];
        const size_t seq = cell.sequence.load(std::memory_order_acquire);
        if (static_cast<intptr_t>(seq) - static_cast<intptr_t>(_head + 1) < 0)
            return false;
        out = cell.message;
        cell.sequence.store(_head + _mask + 1, std::memory_order_release);
        ++_head;
        return true;
    }

    size_t Capacity() const { return _mask + 1; }
    uint64_t Dropped() const { return _dropped.load(std::memory_order_relaxed); }

  private:
    struct Cell {
        std::atomic<size_t> sequence{0};
        MidiMessage message;
    };
    std::unique_ptr<Cell[]> _cells;
    size_t _mask = 0;
    alignas(64) std::atomic<size_t> _tail{0};
    alignas(64) size_t _head = 0;
    std::atomic<uint64_t> _dropped{0};
};

}  // namespace midi
