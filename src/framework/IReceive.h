#pragma once
// IReceive<T>: handles signals of type T. Receives<A, B, ...> implements IReceive for each
// listed type and declares them, in that order, to the bus.

#include <array>
#include <typeindex>

#include "framework/IRecieve.h"

namespace framework {

template <class T>
class IReceive : public virtual IRecieve {
  public:
    virtual void HandleSignal(const T& signal) = 0;
};

template <class... Signals>
class Receives : public IReceive<Signals>... {
  public:
    std::span<const std::type_index> ReceivedSignalTypes() const override {
        static const std::array<std::type_index, sizeof...(Signals)> types = {
            std::type_index(typeid(Signals))...};
        return types;
    }
};

}  // namespace framework
