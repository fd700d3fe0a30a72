// Replacing the global allocator pairs malloc with delete by design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "support/CountingAllocator.h"
#include "support/Sanitized.h"

#include <cstdlib>
#include <new>

#if LOOPGRID_SANITIZED
// The operators below are then compiled out, and CountingAllocatorAvailable() returns false.
#define LOOPGRID_COUNTING_ALLOCATOR 0
#else
#define LOOPGRID_COUNTING_ALLOCATOR 1
#endif

namespace {
// Each thread has its own flag and count, so no atomics are needed and other threads' allocations
// do not disturb a test. All scopes on one thread share them: opening a second would zero the
// first one's count.
thread_local bool t_counting = false;
thread_local size_t t_count = 0;

[[maybe_unused]] void* Allocate(std::size_t n) {
    if (t_counting)
        ++t_count;
    // malloc(0) may return null, which would look like exhausted memory, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

[[maybe_unused]] void* AllocateAligned(std::size_t n, std::align_val_t a) {
    if (t_counting)
        ++t_count;
    const std::size_t align = static_cast<std::size_t>(a);
    // Rounds the size up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at
    // alignment 64 become 163 / 64 * 64 = 128.
    if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}
}  // namespace

#if LOOPGRID_COUNTING_ALLOCATOR
void* operator new(std::size_t n) {
    return Allocate(n);
}
void* operator new[](std::size_t n) {
    return Allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        // The exception has to be caught here, as leaving a noexcept function with it would end
        // the program.
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a) {
    return AllocateAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return AllocateAligned(n, a);
}
// Memory from malloc and from aligned_alloc both goes back through free, so every form of delete
// has the same body and ignores size and alignment.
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
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
#endif

namespace testsupport {

bool CountingAllocatorAvailable() {
    return LOOPGRID_COUNTING_ALLOCATOR != 0;
}

AllocationScope::AllocationScope() {
    t_count = 0;
    t_counting = true;
}
AllocationScope::~AllocationScope() {
    t_counting = false;
}
size_t AllocationScope::Count() const {
    return t_count;
}
// Leaves the counting flag alone: a paused scope stays paused.
void AllocationScope::Reset() {
    t_count = 0;
}
// Keeps the count, and Resume adds to it.
void AllocationScope::Pause() {
    t_counting = false;
}
void AllocationScope::Resume() {
    t_counting = true;
}

}  // namespace testsupport
