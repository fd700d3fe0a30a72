#pragma once
// Creates the signal processing of a built-in unit type.

#include <memory>

#include "mixer/Dsp.h"

namespace mixer {

class DspFactory {
  public:
    // Null for Custom (made with its callback) and unknown types.
    static std::unique_ptr<Dsp> Create(UnitType type);
};

}  // namespace mixer
