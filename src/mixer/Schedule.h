#pragma once
// When a scheduled change applies: at the output frame where a reference voice reaches a
// position of its sound. The mixer splits its block there, so the change is heard from that
// very frame (with its de-click ramp starting there), whatever the block size, the
// reference's pitch or its loop wraps in between. Used by Voice::SetVolumeAt,
// Voice::SetPausedAt and Unit::SetBypassAt.
//
// - The frame is the first output frame the reference renders at or past `position`
//   (frames of the reference's sound, inside its loop region for a looping voice): for a
//   looping reference the next time it gets there, (position - now) mod loop length, at
//   the rate of its sound through its groups' pitches, rounded up to a whole frame.
// - When the change reaches the mixer and the reference has passed `position` by at most
//   `lateFrames` (its sound's frames), the change applies at once; later than that it waits
//   for the next lap. A reference that is gone, a one-shot past `position`, or a position
//   outside the loop region: at once.
// - A reference that does not advance (paused, silent and held, in a group that is not
//   heard) keeps the change waiting.
// - A later change of the same kind to the same voice or unit, scheduled or not, replaces
//   a waiting one (an immediate SetVolume cancels a scheduled volume).
// - The mixer holds up to kMaxScheduled waiting changes; beyond that a change applies at
//   once and System::ScheduleOverflows() counts it.

#include <cstdint>

#include "mixer/Voice.h"

namespace mixer {

struct Schedule {
    Voice reference;          // a live voice of the same system
    uint32_t position = 0;    // frames of the reference's sound
    uint32_t lateFrames = 0;  // how far past `position` still counts as on time
};

constexpr int kMaxScheduled = 256;

}  // namespace mixer
