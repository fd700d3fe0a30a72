/*
 * Both loops test before they sleep, so a condition that is already settled finishes without a
 * single delay.
 */
#include "framework/Wait.h"

#include "core/Async.h"

namespace framework {

core::Task<void> Wait::While(Condition condition) {
    while (condition())
        co_await core::Delay(updTimeMs);
}

core::Task<void> Wait::Until(Condition condition) {
    while (!condition())
        co_await core::Delay(updTimeMs);
}

}  // namespace framework
