/*
 * Hands out one process-wide mutex, built on first use, and polls for it against a deadline.
 */
#include "midi/JackClients.h"

#include <thread>

namespace midi {

std::mutex& JackClientMutex() {
    static std::mutex mutex;
    return mutex;
}

bool LockJackClients(std::unique_lock<std::mutex>& lock) {
    const auto deadline = std::chrono::steady_clock::now() + kJackClientLockWait;
    while (!lock.try_lock()) {
        // Checked only after a failed try, so at least one try is made.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace midi
