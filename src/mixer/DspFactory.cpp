/*
 * Maps a built-in unit type to a new Dsp that the caller owns and has to Prepare before its first
 * Process; EchoDsp, for one, has no buffer until then.
 */
#include "mixer/DspFactory.h"

#include "mixer/DistortionDsp.h"
#include "mixer/EchoDsp.h"
#include "mixer/FaderDsp.h"
#include "mixer/FlangerDsp.h"
#include "mixer/LimiterDsp.h"
#include "mixer/LowPassResonantDsp.h"
#include "mixer/LowPassSimpleDsp.h"
#include "mixer/MultibandEqDsp.h"
#include "mixer/TremoloDsp.h"

namespace mixer {

std::unique_ptr<Dsp> DspFactory::Create(UnitType type) {
    switch (type) {
        case UnitType::LowPassSimple:
            return std::make_unique<LowPassSimpleDsp>();
        case UnitType::Echo:
            return std::make_unique<EchoDsp>();
        case UnitType::Flanger:
            return std::make_unique<FlangerDsp>();
        case UnitType::Distortion:
            return std::make_unique<DistortionDsp>();
        case UnitType::Tremolo:
            return std::make_unique<TremoloDsp>();
        case UnitType::LowPassResonant:
            return std::make_unique<LowPassResonantDsp>();
        case UnitType::Limiter:
            return std::make_unique<LimiterDsp>();
        case UnitType::MultibandEq:
            return std::make_unique<MultibandEqDsp>();
        case UnitType::Volume:
            return std::make_unique<FaderDsp>();
        // A custom unit needs a callback and a user pointer, which a bare type can't carry, so it
        // shares the null return below with values outside the enum.
        case UnitType::Custom:
            break;
    }
    return nullptr;
}

}  // namespace mixer
