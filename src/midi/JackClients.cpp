#include "midi/JackClients.h"

namespace midi {

std::timed_mutex& JackClientMutex() {
    static std::timed_mutex mutex;
    return mutex;
}

}  // namespace midi
