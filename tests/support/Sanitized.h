#pragma once
// LOOPGRID_SANITIZED is 1 in a build under the address or thread sanitizer: such a build
// runs fewer rounds of its stress cases and no counting allocator (the sanitizer owns the
// allocator). gcc says so with __SANITIZE_*__, clang only through __has_feature.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LOOPGRID_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LOOPGRID_SANITIZED 1
#endif
#endif

#ifndef LOOPGRID_SANITIZED
#define LOOPGRID_SANITIZED 0
#endif
