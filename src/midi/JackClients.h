#pragma once
// JACK 1's client library opens and activates clients through process-wide state of its
// own (jack_activate re-initialises one static mutex and condition variable and waits on
// them for the new client's thread): two threads opening or activating clients at the same
// time can leave one of them waiting in jack_activate for good. Every JACK client of the
// process is opened, activated and closed while holding this lock.

#include <chrono>
#include <mutex>

namespace midi {

std::timed_mutex& JackClientMutex();

// Takes the lock for a while at most; false when another client's open stays stuck (a
// server that stopped answering).
inline constexpr std::chrono::seconds kJackClientLockWait{5};

}  // namespace midi
