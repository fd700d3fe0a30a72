/*
 * Replaces the global operator new and delete for the whole binary and counts allocations while
 * the calling thread has a scope open. The flag and count are per thread, so other threads'
 * allocations don't disturb a measurement.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool tCounting = false;
thread_local size_t tCount = 0;

void* Allocate(std::size_t n) {
    if (tCounting) {
        ++tCount;
    }
    // malloc(0) may return null, which would look like a failure here.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace

void* operator new(std::size_t n) {
    return Allocate(n);
}
void* operator new[](std::size_t n) {
    return Allocate(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace codectest {

AllocationScope::AllocationScope() {
    tCount = 0;
    tCounting = true;
}
AllocationScope::~AllocationScope() {
    tCounting = false;
}
size_t AllocationScope::Count() const {
    return tCount;
}

}  // namespace codectest
