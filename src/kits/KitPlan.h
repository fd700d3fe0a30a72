#pragma once
// What an import makes of the user's sounds before any audio is changed: the kit's tempo
// (given, or estimated from the loops' lengths), which sounds are loops of how many bars
// and which are one-shots, which are refused and why, and where each goes on the 48 pads.
// The rules are in docs/kits.md.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kits {

inline constexpr int kKitRate = 44100;
inline constexpr int kMinBpm = 60;
inline constexpr int kMaxBpm = 200;
inline constexpr int kMaxBars = 64;
inline constexpr size_t kPads = 48;
inline constexpr size_t kPadsPerChannel = 6;
// A loop within this fraction of whole bars is made whole (resampled below 0.1 %,
// time-stretched above); further off, it is not a loop.
inline constexpr double kLoopTolerance = 0.02;
inline constexpr double kResampleTolerance = 0.001;
// Shorter than a bar at 200 BPM: a one-shot whatever its name says.
inline constexpr double kMinLoopSeconds = 1.2;
// An unnamed sound that is not whole bars becomes a one-shot up to this length.
inline constexpr double kMaxUnnamedOneshotSeconds = 4.0;
inline constexpr double kMaxOneshotSeconds = 30.0;

enum class NameHint { None, Loop, Oneshot };

// "loop" / "loops" as a word of the file's stem marks a loop; "oneshot", "one-shot",
// "one shot", "one_shot" or "shot" a one-shot. Words are runs of letters and digits.
NameHint HintOfName(std::string_view stem);
// The stem without those words and with separators as spaces, at most 12 characters:
// the pad's label ("Kick_oneshot-2" -> "Kick 2").
std::string PadLabelOf(std::string_view stem);
// The first word of a stem in lower case without trailing digits ("Drums2 fill" ->
// "drums"): loops of one group share mixer channels.
std::string GroupOf(std::string_view stem);

// One bar in frames of the kits' rate at a whole tempo, rounded to a whole frame: every
// loop of a kit is a whole number of these, so all of them stay in phase.
size_t BarFrames(int bpm);
// The whole number of bars (1 .. kMaxBars) a length is within kLoopTolerance of at a
// tempo, or 0; `error` gets the relative difference.
int WholeBars(double seconds, int bpm, double* error = nullptr);

struct TempoEstimate {
    int bpm = 120;
    int fitting = 0;  // voters that are whole bars at it
    int voters = 0;
};
// The tempo from kMinBpm to kMaxBpm at which the most lengths are whole bars; of those,
// the one where they are closest to whole bars (sums of differences within 0.05 % a
// length count as equal), then the one nearest 120 (the lower on a tie). 120 without
// lengths.
TempoEstimate EstimateTempo(const std::vector<double>& seconds);

struct PlanInput {
    std::string fileName;
    double seconds = 0;
};

enum class Role { Loop, Oneshot, Refused };

struct PlannedSound {
    Role role = Role::Refused;
    int bars = 0;        // loops
    std::string reason;  // refused: why, for the user
    std::string notice;  // imported differently from what its length or name suggests
    std::string label;   // pad label
    std::string group;
};

struct KitLayout {
    int bpm = 120;
    bool estimated = false;
    TempoEstimate estimate;
    std::vector<PlannedSound> sounds;  // one per input, in input order
    std::vector<int> pads;             // 48: index into sounds, or -1 for an inert pad
};

// bpm 0: estimated. Sounds over kPads are not laid out (the caller refuses the import).
KitLayout PlanKit(const std::vector<PlanInput>& inputs, int bpm);

}  // namespace kits
