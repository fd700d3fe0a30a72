#pragma once
// The marker every signal receiver carries (spelled so); the bus keeps lists of these.
// A receiver names the signal types it handles, in declaration order, so that the bus
// can register an object under each of them (see Receives<...>).

#include <span>
#include <typeindex>

namespace framework {

class IRecieve {
  public:
    virtual ~IRecieve() = default;
    // The signal types this object receives, in the order they were declared.
    virtual std::span<const std::type_index> ReceivedSignalTypes() const { return {}; }
};

}  // namespace framework
