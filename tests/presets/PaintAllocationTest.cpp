// Painting allocates nothing: the launchpad screen repaints pads from the engine's events
// and moves the progress bars of playing loops every frame. A counting global allocator
// watches the main thread while every pad goes through its four looks.

// Replacing the global allocator pairs malloc with delete by design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "PadGridFixture.h"
#include "presets/SliderWithRefs.h"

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

namespace presetstest {
namespace {

class PaintAllocationTest : public PadGridTest {};

TEST_F(PaintAllocationTest, PaintingAndProgressAllocateNothing) {
    if (!LOOPGRID_COUNTING_ALLOCATOR)
        GTEST_SKIP() << "sanitizer build: no counting allocator";
    Build();
    const auto pads = grid->PadAssets();
    grid->SetInactiveAll();  // the progress bars' images are found and cached here
    t_allocations = 0;
    t_counting = true;
    for (int round = 0; round < 10; ++round) {
        for (auto* pad : pads) {
            pad->SetActive();
            pad->SetWaiting();
            pad->SetLoading();
            pad->SetInactive();
            pad->Slider->SetValueWithoutNotify(static_cast<float>(round) / 10.0f);
        }
    }
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
    EXPECT_TRUE(ShowsLook(*pads[0], Look::Inactive));
}

}  // namespace
}  // namespace presetstest
