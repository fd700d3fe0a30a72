#pragma once
// Parameter indices of every unit type and their descriptions (name, unit, range,
// default); docs/mixer.md lists the same table.

#include "mixer/Types.h"

namespace mixer {

namespace volume_param {
enum : int { Volume = 0, Count };
}
namespace lowpass_simple_param {
enum : int { Cutoff = 0, Count };
}
namespace echo_param {
enum : int { Delay = 0, Feedback, DryLevel, WetLevel, Count };
}
namespace flanger_param {
enum : int { Mix = 0, Depth, Rate, Count };
}
namespace distortion_param {
enum : int { Level = 0, Count };
}
namespace tremolo_param {
enum : int { Frequency = 0, Depth, Shape, Count };
}
namespace lowpass_resonant_param {
enum : int { Cutoff = 0, Resonance, Count };
}
namespace limiter_param {
enum : int { Release = 0, Ceiling, InputGain, Count };
// How many frames the limiter's look-ahead delays its input at `sampleRate`: what a signal
// taken before the master chain must be delayed by to line up with the master.
int LatencyFrames(int sampleRate);
}  // namespace limiter_param
// Five bands A..E of four parameters each: band b starts at index 4 * b.
namespace eq_param {
enum : int {
    AType = 0,
    AFrequency,
    AQ,
    AGain,
    BType,
    BFrequency,
    BQ,
    BGain,
    CType,
    CFrequency,
    CQ,
    CGain,
    DType,
    DFrequency,
    DQ,
    DGain,
    EType,
    EFrequency,
    EQ,
    EGain,
    Count
};
constexpr int kBands = 5;
constexpr int kPerBand = 4;
}  // namespace eq_param

struct ParameterInfo {
    const char* name = "";
    const char* unit = "";  // "Hz", "ms", "dB", "%", "" (plain number)
    float min = 0;
    float max = 0;
    float defaultValue = 0;
    bool isInt = false;
};

int ParameterCount(UnitType type);
// False for an unknown index.
bool GetParameterInfo(UnitType type, int index, ParameterInfo* info);
const char* ToString(UnitType type);
const char* ToString(EqFilterType type);

}  // namespace mixer
