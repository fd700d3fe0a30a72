#pragma once
// Keeps a clock in phase with a reference by nudging its rate, never by moving it: fed
// the phase error now and then (seconds; positive when the clock is ahead), it answers a
// rate factor within 1 +- maxNudge (0.1 % by default, far below what anyone hears: 1.7
// cents), which moves only by a small step per second, so the clock never jumps. A
// proportional and an integral term: the integral takes up a steady tempo difference
// (clocks of two machines, a bar rounded to whole frames) so the error settles at zero.

namespace linksync {

class DriftController {
  public:
    struct Settings {
        double maxNudge = 0.001;        // the rate stays within 1 +- this
        double slewPerSecond = 0.0005;  // the most the rate moves in a second
        double proportional = 0.2;      // rate change per second of error
        double integral = 0.01;         // rate change per second of error and second
        double errorSmoothing = 0.2;    // seconds: the error is averaged over about this
    };

    DriftController() : DriftController(Settings{}) {}
    explicit DriftController(Settings settings) : _s(settings) {}

    // dt: seconds since the last update. Returns the rate factor to play at.
    double Update(double errorSeconds, double dt);
    double Rate() const { return _rate; }
    double SmoothedError() const { return _error; }
    void Reset();

  private:
    Settings _s;
    double _rate = 1.0;
    double _error = 0.0;
    double _integral = 0.0;
    bool _primed = false;
};

}  // namespace linksync
