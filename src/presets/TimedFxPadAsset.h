#pragma once
// TimedFxPadAsset: an effect pad whose time can follow the preset's tempo as a note value
// (measurementValue: fraction of a whole note; modValue: normal, dotted, triplet).

#include <string>
#include <utility>
#include <vector>

#include "presets/FxPadAsset.h"

namespace presets {

class TimedFxPadAsset : public FxPadAsset {
  public:
    bool TempoSync = false;
    float TimeMs = 0;            // used when TempoSync is off
    float measurementValue = 0;  // one of GetMeasurementValues
    float modValue = 0;          // one of GetModValues

    // TimeMs, or measurementValue * modValue * 4 * 60000 / bpm: the grid's engine's tempo
    // playing, else the preset's.
    float Time();

    using Choice = std::pair<std::string, float>;
    // "disabled" 0, "1|1" 1, "1|2" 0.5, "1|4" 0.25, "1|8" 0.125, "1|16" 0.0625, "1|32" 0.03125
    static const std::vector<Choice>& GetMeasurementValues();
    // "disabled" 0, "Normal" 1, "Dotted" 1.5, "Triplet" 0.66667
    static const std::vector<Choice>& GetModValues();

  protected:
    TimedFxPadAsset() = default;
};

}  // namespace presets
