// Tick allocates nothing once the engine is ready: a counting global allocator watches the
// main thread while loops play, effects glide and channel filters move.

// Replacing the global allocator pairs malloc with delete by design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "EngineFixture.h"

// Sanitizers bring their own allocator; the count is taken in the normal builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LOOPGRID_COUNTING_ALLOCATOR 0
#else
#define LOOPGRID_COUNTING_ALLOCATOR 1
#endif

namespace {
[[maybe_unused]] thread_local bool t_counting = false;
[[maybe_unused]] thread_local long t_allocations = 0;
}  // namespace

#if LOOPGRID_COUNTING_ALLOCATOR
void* operator new(std::size_t size) {
    if (t_counting)
        ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (t_counting)
        ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (t_counting)
        ++t_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (t_counting)
        ++t_allocations;
    return std::malloc(size ? size : 1);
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
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
#endif

using namespace enginetest;

TEST_F(EngineTest, TickAllocatesNothingOnceReady) {
    if (!LOOPGRID_COUNTING_ALLOCATOR)
        GTEST_SKIP() << "sanitizer build: no counting allocator";
    LoadAllAndWaitReady();
    // The fixture's own recorders of events must not be what allocates.
    loops.reserve(100000);
    pads.reserve(100000);
    beats.reserve(100000);
    auto& e = h.Engine();
    e.PressLoop(0);
    e.PressLoop(6);
    h.Frames(5);
    e.PressLoop(12);  // waiting: will start inside the counted frames
    e.StartFilter(300, true);
    e.StartPitch(1.5f, true);
    e.SetChannelFilter(1, -0.8f);
    e.SetChannelFilter(2, 0.7f);
    e.SmoothMute(true);
    long total = 0;
    for (int i = 0; i < 240; ++i) {
        h.Frame();  // audio, dispatcher, read-backs
        t_allocations = 0;
        t_counting = true;
        e.Tick();
        t_counting = false;
        total += t_allocations;
        if (i == 120)
            e.PressLoop(0);  // clock keeps running; 6 and 12 still play
    }
    EXPECT_EQ(total, 0);
    // The clock-stopped path (OnBeat(-1) every frame) too.
    e.StopAll();
    t_allocations = 0;
    t_counting = true;
    for (int i = 0; i < 10; ++i)
        e.Tick();
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
}
