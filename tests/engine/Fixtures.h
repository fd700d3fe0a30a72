#pragma once
// The standard test grid: 8 channels x 6 slots at 120 BPM (a bar is 2000 ms). Slots 0-4
// of each channel are one-bar loops with a tone of their own plus a click at every beat;
// slot 5 of each channel is a short one-shot tone. Fixtures are encoded once per build
// tree and cached on disk.

#include <cstdint>
#include <vector>

#include "engine/EngineTypes.h"

namespace enginetest {

constexpr int kBpm = 120;
constexpr int kX = 8;
constexpr int kY = 6;

inline bool IsLoopSlot(int id) {
    return id % kY != kY - 1;
}
inline engine::SoundType TypeOf(int id) {
    return IsLoopSlot(id) ? engine::SoundType::LOOP : engine::SoundType::ONESHOT;
}
// The tone of a slot, distinct for every slot (60 Hz apart, clear of the 6 kHz click).
inline float ToneOf(int id) {
    return 200.0f + 60.0f * static_cast<float>(id);
}
constexpr float kClickHz = 6000.0f;

const std::vector<uint8_t>& SampleFor(int id);

}  // namespace enginetest
