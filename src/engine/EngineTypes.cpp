/*
 * Maps enum values to string literals, so the returned views never dangle.
 */
#include "engine/EngineTypes.h"

namespace engine {

std::string_view ToString(LoopState state) {
    switch (state) {
        case LoopState::PLAYING:
            return "PLAYING";
        case LoopState::WAITING:
            return "WAITING";
        case LoopState::STOPPED:
            return "STOPPED";
    }
    // Reached only by a number cast to LoopState that names no enumerator.
    return "UNKNOWN";
}

std::string_view ToString(SoundType type) {
    return type == SoundType::LOOP ? "LOOP" : "ONESHOT";
}

}  // namespace engine
