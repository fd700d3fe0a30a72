#pragma once
// The typed signal bus: Send<T> calls HandleSignal on every receiver registered for T,
// synchronously and in registration order. Main thread only.

#include <cstdint>
#include <memory>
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
        size_t operator()(uint64_t key) const noexcept { return static_cast<size_t>(key); }
        bool operator()(uint64_t a, uint64_t b) const noexcept { return a == b; }
    };
    using Map = std::unordered_map<uint64_t, std::vector<IRecieve*>, FastDict, FastDict>;

    // The key of a signal type: its full 64-bit type hash, so that types whose hashes only
    // agree in some bits keep separate lists.
    static uint64_t KeyOf(std::type_index type) { return type.hash_code(); }
    template <class T>
    static uint64_t KeyOf() {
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
    //
    // A handler may remove receivers (its own included) or dispose the bus: while any
    // dispatch runs, a removed entry is only blanked, so the lists being walked keep
    // their length and order, and a blanked receiver is never called again. The blanks
    // are dropped when the outermost dispatch ends.
    template <class T>
    void Send(const T& val) {
        auto it = _signals.find(KeyOf<T>());
        if (it == _signals.end())
            return;
        // Dispose during the dispatch moves the lists aside (see Dispose), so this
        // pointer stays valid until the outermost dispatch has ended.
        std::vector<IRecieve*>* list = &it->second;
        const size_t n = list->size();
        if (n < 1)
            return;
        DispatchScope scope(*this);
        for (size_t i = 0; i < n; ++i) {
            IRecieve* entry = (*list)[i];
            if (!entry)
                continue;  // removed by a handler of this dispatch
            auto* receiver = dynamic_cast<IReceive<T>*>(entry);
            if (!receiver)
                throw std::logic_error("ToolSignals: a receiver registered for " +
                                       ShortTypeName<T>() + " does not receive it");
            receiver->HandleSignal(val);
        }
    }

    // Receivers per signal key. While a dispatch runs, lists may hold null entries for
    // receivers removed meanwhile.
    const Map& signals() const { return _signals; }

  private:
    class DispatchScope {
      public:
        explicit DispatchScope(ToolSignals& bus) : _bus(bus) { ++_bus._dispatchDepth; }
        ~DispatchScope() {
            if (--_bus._dispatchDepth == 0)
                _bus.EndOfDispatch();
        }
        DispatchScope(const DispatchScope&) = delete;
        DispatchScope& operator=(const DispatchScope&) = delete;

      private:
        ToolSignals& _bus;
    };

    // Drops the blanked entries and the lists disposed of during the dispatch.
    void EndOfDispatch() noexcept;

    Map _signals;
    int _dispatchDepth = 0;
    bool _hasBlanks = false;
    // Lists disposed of while a dispatch walked them; freed when it ends.
    std::vector<std::unique_ptr<Map>> _disposed;
};

}  // namespace framework
