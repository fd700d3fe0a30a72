#pragma once
// JACK 1's client library opens and activates clients through process-wide state of its
// own (jack_activate re-initialises one static mutex and condition variable and waits on
// them for the new client's thread): two threads opening or activating clients at the same
// time can leave one of them waiting in jack_activate for good. Every JACK client of the
// process is opened, activated and closed while holding this lock.

#include <chrono>
#include <mutex>

namespace midi {

std::mutex& JackClientMutex();

// How long a MIDI thread waits for the lock at most: longer means another client's open is
// stuck (a server that stopped answering).
inline constexpr std::chrono::seconds kJackClientLockWait{5};

// Takes the lock (into `lock`, made with std::defer_lock) within kJackClientLockWait;
// false when it stays taken. Polls try_lock (a timed mutex's clocked wait is invisible to
// the thread sanitizer). MIDI threads only, never the main thread.
bool LockJackClients(std::unique_lock<std::mutex>& lock);

}  // namespace midi
