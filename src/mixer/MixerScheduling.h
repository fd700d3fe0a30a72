#pragma once
// The scheduling the thread that mixes asks for: SCHED_FIFO at a moderate priority, within
// RLIMIT_RTPRIO when the process may not go past it, else SDL's time-critical priority.
// Asked on that thread, once, before it mixes: nothing here allocates or logs, so the
// driver publishes what it got and the main thread reports it.

#include <cstdint>
#include <string>

namespace mixer {

struct MixerScheduling {
    enum class Kind : uint8_t {
        kNotYet,       // the thread has not asked (no driver, or not started yet)
        kRealtime,     // SCHED_FIFO at `priority`
        kSdlPriority,  // refused; SDL's time-critical priority instead (niceness `nice`)
        kUnchanged,    // refused; the thread stays as it was (niceness `nice`)
    };
    Kind kind = Kind::kNotYet;
    int priority = 0;  // SCHED_FIFO priority (kRealtime)
    int nice = 0;      // the thread's niceness after the request (the others)
    int refusal = 0;   // errno of the last refused SCHED_FIFO request, 0 if none

    // Packed into one word, so a driver can publish it in an atomic.
    uint64_t Pack() const;
    static MixerScheduling Unpack(uint64_t word);
    // "SCHED_FIFO 20", "SDL priority, nice -20 (SCHED_FIFO refused: Operation not
    // permitted)", ...; brief leaves out why (main thread).
    std::string Describe(bool brief = false) const;
    bool operator==(const MixerScheduling&) const = default;
};

// The calls the request makes on the calling thread; tests replace them.
struct SchedulingCalls {
    // Sets SCHED_FIFO at priority: 0, or the errno of the refusal (the thread is unchanged).
    int (*setFifo)(int priority);
    // The soft RLIMIT_RTPRIO, or -1 when unlimited.
    long (*realtimeLimit)();
    // SDL's time-critical priority (SDL_SetThreadPriority).
    void (*sdlPriority)();
    // The thread's niceness.
    int (*nice)();

    static SchedulingCalls System();
};

// SCHED_FIFO priority asked for: above the system's ordinary real-time helpers' defaults,
// well below the kernel's own threads and the range pro-audio servers use.
constexpr int kMixerFifoPriority = 20;

// Asks for SCHED_FIFO at kMixerFifoPriority; when refused, at the process's RLIMIT_RTPRIO
// if that is lower but above zero; when refused again, SDL's time-critical priority if
// sdlFallback (the null driver's own thread), else leaves the thread as it is (SDL's device
// thread, which SDL has raised already).
MixerScheduling RequestMixerScheduling(bool sdlFallback,
                                       const SchedulingCalls& calls = SchedulingCalls::System());

// Touches the next 128 KiB of the calling thread's stack, so the first deep call while
// mixing does not wait for the kernel to map it.
void PrefaultStack();

}  // namespace mixer
