#include "midi/ClockOut.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/Dispatcher.h"
#include "core/Log.h"
#include "midi/ClockPort.h"
#include "midi/JackClients.h"

namespace midi {

namespace {

// The published anchor: a sequence lock (odd while the main thread writes), so a reader on
// the system's real-time thread never waits: it tries again, or keeps its last anchor.
struct PublishedAnchor {
    std::atomic<uint32_t> sequence{0};
    std::atomic<bool> running{false};
    std::atomic<uint64_t> generation{0};
    std::atomic<uint64_t> beatBits{0};
    std::atomic<int64_t> atNs{0};
    std::atomic<uint64_t> bpmBits{0};
};

PublishedAnchor& Shared() {
    static PublishedAnchor published;
    return published;
}

bool g_wasRunning = false;  // main thread: the last anchor published
uint64_t g_generation = 0;
std::atomic<ClockOut*> g_current{nullptr};

bool ReadPublished(BeatAnchor* anchor) {
    PublishedAnchor& p = Shared();
    for (int attempt = 0; attempt < 4; ++attempt) {
        const uint32_t before = p.sequence.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        // Acquire loads: one that sees a value written after `before` also sees the odd
        // count stored before it, so the second read of the count tells.
        BeatAnchor a;
        a.running = p.running.load(std::memory_order_acquire);
        a.generation = p.generation.load(std::memory_order_acquire);
        a.beat = std::bit_cast<double>(p.beatBits.load(std::memory_order_acquire));
        a.atNs = p.atNs.load(std::memory_order_acquire);
        a.bpm = std::bit_cast<double>(p.bpmBits.load(std::memory_order_acquire));
        if (p.sequence.load(std::memory_order_relaxed) == before) {
            *anchor = a;
            return true;
        }
    }
    return false;
}

}  // namespace

void ClockOut::Publish(BeatAnchor anchor) {
    if (anchor.running && !g_wasRunning)
        ++g_generation;
    g_wasRunning = anchor.running;
    anchor.generation = g_generation;
    PublishedAnchor& p = Shared();
    const uint32_t s = p.sequence.load(std::memory_order_relaxed);
    p.sequence.store(s + 1, std::memory_order_relaxed);
    // Release stores: a reader that sees one of them sees the odd count before it.
    p.running.store(anchor.running, std::memory_order_release);
    p.generation.store(anchor.generation, std::memory_order_release);
    p.beatBits.store(std::bit_cast<uint64_t>(anchor.beat), std::memory_order_release);
    p.atNs.store(anchor.atNs, std::memory_order_release);
    p.bpmBits.store(std::bit_cast<uint64_t>(anchor.bpm), std::memory_order_release);
    p.sequence.store(s + 2, std::memory_order_release);
}

BeatAnchor ClockOut::Published() {
    BeatAnchor anchor;
    while (!ReadPublished(&anchor)) {
    }
    return anchor;
}

// Read by the system's callback: the latest anchor, or the one before when the main thread
// was writing just then.
BeatAnchor ReadClockAnchor(ClockShared& shared) {
    ReadPublished(&shared.lastAnchor);
    return shared.lastAnchor;
}

// The clock's thread and what it shares. The thread holds the state too: when the
// destructor stops waiting for it (a client stuck in a server that does not answer), the
// state lives on until the thread ends.
struct ClockOut::State {
    std::string api;
    ClockShared shared;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    bool stop = false;
    bool threadEnded = false;
    bool portOpen = false;
    std::string problem;
    std::thread thread;

    void Run(const std::shared_ptr<State>& self) {
        std::unique_ptr<ClockPort> port;
        std::string reported;
        bool anyReported = false;
        std::unique_lock lock(mutex);
        while (!stop) {
            if (port && shared.lost.load(std::memory_order_acquire)) {
                lock.unlock();
                CloseUnderLock(port);
                lock.lock();
                portOpen = false;
                problem = "the MIDI system shut the clock's client down";
            }
            if (!port) {
                lock.unlock();
                std::string why;
                try {
                    shared.lost.store(false, std::memory_order_release);
                    port = MakeSystemClockPort(api, &shared);
                } catch (const std::exception& e) {
                    why = e.what();
                }
                lock.lock();
                portOpen = port != nullptr;
                problem = why;
                if (!anyReported || why != reported) {
                    anyReported = true;
                    reported = why;
                    std::weak_ptr<State> weak = self;
                    core::Dispatcher::Instance().Post([why, weak] {
                        if (!weak.lock())
                            return;
                        if (why.empty())
                            core::Log::Info(std::string("MIDI clock out: port \"") + kPortName +
                                            "\"");
                        else
                            core::Log::Warning("MIDI clock out: none (" + why + ")");
                    });
                }
            }
            wake.wait_for(lock, std::chrono::milliseconds(kRetryMs), [this] { return stop; });
        }
        lock.unlock();
        CloseUnderLock(port);
        lock.lock();
        threadEnded = true;
        ended.notify_all();
    }

    static void CloseUnderLock(std::unique_ptr<ClockPort>& port) {
        if (!port)
            return;
        std::unique_lock lock(JackClientMutex(), std::defer_lock);
        if (!LockJackClients(lock)) {
            // Another client's open is stuck: this one is left open rather than closed
            // beside it; the process ends with it.
            (void)port.release();
            return;
        }
        port.reset();
    }
};

ClockOut::ClockOut(std::string api, bool enabled) : _state(std::make_shared<State>()) {
    _state->api = std::move(api);
    SetEnabled(enabled);
}

ClockOut::~ClockOut() {
    if (g_current.load() == this)
        g_current.store(nullptr);
    _state->shared.enabled.store(false, std::memory_order_release);
    std::unique_lock lock(_state->mutex);
    if (!_state->thread.joinable())
        return;
    _state->stop = true;
    _state->wake.notify_all();
    if (_state->ended.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs),
                               [this] { return _state->threadEnded; })) {
        lock.unlock();
        _state->thread.join();
        return;
    }
    lock.unlock();
    _state->thread.detach();
    core::Log::Warning("MIDI clock out: the port did not close within " +
                       std::to_string(kCloseWaitMs) + " ms; left to close on its own");
}

void ClockOut::SetEnabled(bool enabled) {
    _state->shared.enabled.store(enabled, std::memory_order_release);
    if (!enabled)
        return;
    std::lock_guard lock(_state->mutex);
    if (_state->thread.joinable())
        return;
    std::shared_ptr<State> state = _state;
    _state->thread = std::thread([state] { state->Run(state); });
}

void ClockOut::StopForExit() {
    if (!Enabled())
        return;
    _state->shared.quiet.store(false, std::memory_order_release);
    _state->shared.enabled.store(false, std::memory_order_release);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    while (PortOpen() && !_state->shared.quiet.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool ClockOut::Enabled() const {
    return _state->shared.enabled.load(std::memory_order_acquire);
}

bool ClockOut::PortOpen() const {
    std::lock_guard lock(_state->mutex);
    return _state->portOpen;
}

std::string ClockOut::Problem() const {
    std::lock_guard lock(_state->mutex);
    return _state->problem;
}

ClockOut* ClockOut::Current() {
    return g_current.load();
}

void ClockOut::SetCurrent(ClockOut* clock) {
    g_current.store(clock);
}

}  // namespace midi
