#pragma once
// Process-wide state above the core layer (input, the service locator, ...) registers here,
// when first used, how to clear itself, so a test binary's per-test reset can start every
// test from a clean process without linking every layer. Main thread.

#include <functional>

namespace core {

class TestResets {
  public:
    static void Add(std::function<void()> reset);
    // Runs every registered reset, in registration order.
    static void RunAll();
};

}  // namespace core
