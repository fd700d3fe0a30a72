#pragma once
// Waiting for a condition without blocking the main thread: the condition is checked at
// once and then every 100 ms (frame-clock time, so virtual time drives it) until it turns.

#include <functional>

#include "core/Task.h"

namespace framework {

class Wait {
  public:
    using Condition = std::function<bool()>;

    // Completes when the condition returns false (already complete when it does so at the
    // first check). A condition that throws fails the task with its error.
    static core::Task<void> While(Condition condition);
    // Completes when the condition returns true.
    static core::Task<void> Until(Condition condition);

    static constexpr int64_t PollPeriodMs() { return updTimeMs; }

  private:
    static constexpr int64_t updTimeMs = 100;
};

}  // namespace framework
