#pragma once
// Counts the heap allocations the current thread makes while an AllocationScope is open.
// A test binary gets the counting global allocator by linking loopgrid_counting_allocator.
// Sanitizer builds keep their own allocator: Available() is then false and tests that
// prove "no allocation" skip.

#include <cstddef>

namespace testsupport {

bool CountingAllocatorAvailable();

class AllocationScope {
  public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
    // Allocations made by this thread since the scope opened (or was last reset).
    size_t Count() const;
    void Reset();
    // Stops counting without closing the scope (work that may allocate), and resumes.
    void Pause();
    void Resume();
};

}  // namespace testsupport
