/*
 * Asks the system to run the calling thread under real-time scheduling and records what it got.
 * RequestMixerScheduling goes through a table of function pointers, which System fills with the
 * real calls, and each of those acts on or reads the calling thread or its process. The resulting
 * value can travel between threads as one integer through Pack and Unpack. Describe turns it into
 * text and builds strings, so it belongs on a thread that may allocate.
 */
#include "mixer/MixerScheduling.h"

#include <SDL.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mixer {

namespace {

int SetFifo(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// Both special results keep RequestMixerScheduling from trying again: 0 when the limit can't be
// read, and -1 for no limit, since it retries only with a limit above zero.
long RealtimeLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0)
        return 0;
    return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(limit.rlim_cur);
}

void SdlPriority() {
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
}

int Nice() {
    // The calling thread's own niceness (Linux keeps one per thread).
    errno = 0;
    // -1 is a valid niceness as well as the error result, so only errno, cleared beforehand, tells
    // them apart.
    const int value =
        getpriority(PRIO_PROCESS, static_cast<id_t>(static_cast<pid_t>(syscall(SYS_gettid))));
    return errno == 0 ? value : 0;
}

}  // namespace

SchedulingCalls SchedulingCalls::System() {
    return SchedulingCalls{&SetFifo, &RealtimeLimit, &SdlPriority, &Nice};
}

// Bits 0-7 hold kind, 8-23 priority, 24-39 nice and 40-55 refusal. The cast of nice to uint16_t
// stops a negative value from spreading its sign into the refusal bits: -20 is stored as 0xFFEC,
// and Unpack's cast to int16_t makes it -20 again.
uint64_t MixerScheduling::Pack() const {
    return static_cast<uint64_t>(kind) | (static_cast<uint64_t>(priority & 0xffff) << 8) |
           (static_cast<uint64_t>(static_cast<uint16_t>(nice)) << 24) |
           (static_cast<uint64_t>(refusal & 0xffff) << 40);
}

MixerScheduling MixerScheduling::Unpack(uint64_t word) {
    MixerScheduling s;
    s.kind = static_cast<Kind>(word & 0xff);
    s.priority = static_cast<int>((word >> 8) & 0xffff);
    s.nice = static_cast<int16_t>((word >> 24) & 0xffff);
    s.refusal = static_cast<int>((word >> 40) & 0xffff);
    return s;
}

std::string MixerScheduling::Describe(bool brief) const {
    std::string refused;
    if (refusal != 0 && !brief)
        refused = std::string(" (SCHED_FIFO refused: ") + std::strerror(refusal) + ")";
    switch (kind) {
        case Kind::kNotYet:
            return "not started";
        case Kind::kRealtime:
            return "SCHED_FIFO " + std::to_string(priority);
        case Kind::kSdlPriority:
            return "SDL priority, nice " + std::to_string(nice) + refused;
        case Kind::kUnchanged:
            return "unchanged, nice " + std::to_string(nice) + refused;
    }
    return "unknown";
}

MixerScheduling RequestMixerScheduling(bool sdlFallback, const SchedulingCalls& calls) {
    MixerScheduling got;
    int priority = kMixerFifoPriority;
    int error = calls.setFifo(priority);
    const long limit = calls.realtimeLimit();
    // With a limit of 10, a refused 20 is followed by a try at 10. A limit of 20 or more gets no
    // second try, as it did not cause the refusal.
    if (error != 0 && limit > 0 && limit < priority) {
        // Without the privilege to go past it, the limit is what may be had.
        priority = static_cast<int>(limit);
        error = calls.setFifo(priority);
    }
    if (error == 0) {
        got.kind = MixerScheduling::Kind::kRealtime;
        got.priority = priority;
        return got;
    }
    got.refusal = error;
    if (sdlFallback) {
        calls.sdlPriority();
        got.kind = MixerScheduling::Kind::kSdlPriority;
    } else {
        got.kind = MixerScheduling::Kind::kUnchanged;
    }
    // Read after the SDL call, so that the value includes whatever that call changed.
    got.nice = calls.nice();
    return got;
}

// Kept out of line so the array has a stack frame of its own, which is given back on return while
// the touched pages stay mapped.
__attribute__((noinline)) void PrefaultStack() {
    constexpr size_t kBytes = 128 * 1024;
    char touched[kBytes];
    std::memset(touched, 0, kBytes);
    // Keeps the writes: the compiler must assume the array is read.
    asm volatile("" : : "r"(touched) : "memory");
}

}  // namespace mixer
