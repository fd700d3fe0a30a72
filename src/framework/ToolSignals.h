#pragma once
// The typed signal bus: Send<T> calls HandleSignal on every receiver registered for T,
// synchronously and in registration order. Main thread only.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "framework/IReceive.h"
#include "framework/IRecieve.h"
#include "framework/TypeName.h"

namespace framework {

class ToolSignals {
  public:
    // Key comparer of the receiver map: integer keys, equal when equal, hashed to themselves.
    struct FastDict {
        size_t operator()(int32_t key) const noexcept {
            return static_cast<size_t>(static_cast<uint32_t>(key));
        }
        bool operator()(int32_t a, int32_t b) const noexcept { return a == b; }
    };
    using Map = std::unordered_map<int32_t, std::vector<IRecieve*>, FastDict, FastDict>;

    // The 32-bit key of a signal type.
    static int32_t KeyOf(std::type_index type) { return static_cast<int32_t>(type.hash_code()); }
    template <class T>
    static int32_t KeyOf() {
        return KeyOf(std::type_index(typeid(T)));
    }

    // Appends the receiver to the list of `type` (duplicates allowed).
    void Add(IRecieve* recieve, std::type_index type);
    // Removes the first occurrence of the receiver from the list of `type`, if any.
    void Remove(IRecieve* recieve, std::type_index type);
    // Registers (unregisters) the object under each signal type it declares, in order.
    void Add(IRecieve* obj);
    void Remove(IRecieve* obj);
    // Forgets every receiver.
    void Dispose();

    // Calls every receiver of T, in registration order, with the same value. Receivers
    // added meanwhile are first called by the next send; a handler's failure ends the
    // dispatch and passes to the sender.
    template <class T>
    void Send(const T& val) {
        auto it = _signals.find(KeyOf<T>());
        if (it == _signals.end())
            return;
        std::vector<IRecieve*>& list = it->second;
        const size_t n = list.size();
        if (n < 1)
            return;
        // The size check only guards against a handler that removed receivers of this
        // same signal, which the bus does not support; it never lets one crash it.
        for (size_t i = 0; i < n && i < list.size(); ++i) {
            auto* receiver = dynamic_cast<IReceive<T>*>(list[i]);
            if (!receiver)
                throw std::logic_error("ToolSignals: a receiver registered for " +
                                       ShortTypeName<T>() + " does not receive it");
            receiver->HandleSignal(val);
        }
    }

    const Map& signals() const { return _signals; }

  private:
    Map _signals;
};

}  // namespace framework
