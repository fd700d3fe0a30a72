#pragma once
// Event<Args...>: a multicast event. Subscribers are called in subscription order.
// Subscribing or unsubscribing from inside a handler is safe: a subscriber added during
// a raise is first called by the next raise, one removed is not called again. Raising
// allocates nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace core {

template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;
    using Token = uint64_t;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    Token Subscribe(Handler handler) {
        Token t = _nextToken++;
        _entries.push_back(std::make_unique<Entry>(Entry{t, std::move(handler), true}));
        return t;
    }

    void Unsubscribe(Token token) {
        for (auto& e : _entries) {
            if (e->token == token && e->alive) {
                e->alive = false;
                _dirty = true;
                break;
            }
        }
        Compact();
    }

    void Clear() {
        for (auto& e : _entries)
            e->alive = false;
        _dirty = true;
        Compact();
    }

    void Raise(Args... args) {
        ++_depth;
        struct DepthGuard {
            Event* ev;
            ~DepthGuard() {
                --ev->_depth;
                ev->Compact();
            }
        } guard{this};
        const size_t n = _entries.size();
        for (size_t i = 0; i < n; ++i) {
            Entry* e = _entries[i].get();
            if (e->alive)
                e->fn(args...);
        }
    }

    void operator()(Args... args) { Raise(args...); }

    size_t Count() const {
        size_t n = 0;
        for (auto& e : _entries)
            if (e->alive)
                ++n;
        return n;
    }

  private:
    struct Entry {
        Token token;
        Handler fn;
        bool alive;
    };

    void Compact() {
        if (_depth > 0 || !_dirty)
            return;
        std::erase_if(_entries, [](const std::unique_ptr<Entry>& e) { return !e->alive; });
        _dirty = false;
    }

    std::vector<std::unique_ptr<Entry>> _entries;
    Token _nextToken = 1;
    int _depth = 0;
    bool _dirty = false;
};

}  // namespace core
