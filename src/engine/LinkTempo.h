#pragma once
// The tempo that follows a Link session's: the session's beats per minute as a tempo of the
// kit's own, in hundredths of a percent, within the engine's 50..200 %.

#include <cstdint>
#include <string>

namespace engine {

struct LinkTempo {
    int32_t hundredths = 10000;  // 9713: 97.13 % of the kit's tempo
    bool clamped = false;        // the session's tempo was outside 50..200 % of the kit's
    std::string message;         // why it was clamped, for the log and the screen

    // The kit's tempo for a session tempo (a NaN or non-positive one stays at the kit's).
    static LinkTempo For(double sessionBpm, int kitBpm);
};

}  // namespace engine
