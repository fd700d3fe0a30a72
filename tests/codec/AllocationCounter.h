#pragma once
// Counts heap allocations made by the current thread while a scope is open (the test
// binary replaces the global operator new).

#include <cstddef>

namespace codectest {

class AllocationScope {
  public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
    size_t Count() const;
};

}  // namespace codectest
