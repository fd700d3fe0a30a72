#include "sync/DriftController.h"

#include <algorithm>
#include <cmath>

namespace linksync {

double DriftController::Update(double errorSeconds, double dt) {
    if (!(dt > 0.0) || !std::isfinite(errorSeconds))
        return _rate;
    // One update a frame carries the driver's jitter (a block's stamp is the wake-up's):
    // averaged over a fifth of a second it no longer moves the rate.
    if (!_primed) {
        _error = errorSeconds;
        _primed = true;
    } else {
        const double a = std::min(1.0, dt / std::max(_s.errorSmoothing, 1e-9));
        _error += a * (errorSeconds - _error);
    }
    // A clock ahead plays slower. The integral stops growing while the rate is at its
    // bound, so it does not wind up during a long catch-up.
    double want = 1.0 - _s.proportional * _error - _s.integral * _integral;
    const bool saturated = std::abs(want - 1.0) >= _s.maxNudge;
    if (!saturated)
        _integral += _error * dt;
    want = 1.0 - _s.proportional * _error - _s.integral * _integral;
    want = std::clamp(want, 1.0 - _s.maxNudge, 1.0 + _s.maxNudge);
    const double step = _s.slewPerSecond * dt;
    _rate = std::clamp(want, _rate - step, _rate + step);
    return _rate;
}

void DriftController::Reset() {
    _rate = 1.0;
    _error = 0.0;
    _integral = 0.0;
    _primed = false;
}

}  // namespace linksync
