#pragma once
// Value types shared by the sound engine and the screens that drive it.

#include <cstdint>
#include <string_view>

namespace engine {

enum class SoundType : int32_t { LOOP = 0, ONESHOT = 1 };
enum class LoopState : int32_t { PLAYING = 0, WAITING = 1, STOPPED = 2 };
enum class PadState : int32_t { LOADING = 0, READY = 1 };
enum class FxType : int32_t {
    Delay = 0,
    Flanger = 1,
    Stutter = 2,
    Pitch = 3,
    Tremolo = 4,
    Distortion = 5,
    LPF = 6,
    XYFilter = 7,
};

std::string_view ToString(LoopState state);
std::string_view ToString(SoundType type);

}  // namespace engine
