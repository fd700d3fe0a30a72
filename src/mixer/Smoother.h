#pragma once
// A parameter value gliding exponentially toward its target in steps (one step per
// processing chunk), so filter cutoffs and gains move without zipper noise.

#include <cmath>

namespace mixer {

class Smoother {
  public:
    void Snap(double value) { _current = _target = value; }
    void SetTarget(double value) { _target = value; }
    double Current() const { return _current; }
    double Target() const { return _target; }
    bool Settled() const { return _current == _target; }

    // One step with coefficient coef (0..1]; true if the value changed.
    bool Step(double coef, double epsilon) {
        if (_current == _target)
            return false;
        _current += (_target - _current) * coef;
        if (std::fabs(_target - _current) <= epsilon)
            _current = _target;
        return true;
    }

    // Coefficient of one step of stepFrames frames for a time constant of tauSeconds.
    static double Coefficient(double stepFrames, double tauSeconds, double sampleRate) {
        return 1.0 - std::exp(-stepFrames / (tauSeconds * sampleRate));
    }

  private:
    double _current = 0;
    double _target = 0;
};

}  // namespace mixer
