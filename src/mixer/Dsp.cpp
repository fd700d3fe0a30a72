/*
 * Meters the block before and after Process; under bypass both meters see the same untouched
 * signal.
 */
#include "mixer/Dsp.h"

namespace mixer {

Dsp::~Dsp() = default;

void Dsp::Prepare(int sampleRate, int maxFrames) {
    _sampleRate = sampleRate;
    _maxFrames = maxFrames;
}

void Dsp::SetMetering(bool input, bool output) {
    // Cleared on a change only, so repeating the same setting keeps the readings.
    if (input != _meterIn)
        _inMeter.Clear();
    if (output != _meterOut)
        _outMeter.Clear();
    _meterIn = input;
    _meterOut = output;
}

void Dsp::Run(float* io, int frames) {
    if (_meterIn)
        _inMeter.Accumulate(io, frames);
    if (!_bypass) {
        if (!_running)
            Resume();
        Process(io, frames);
    }
    _running = !_bypass;
    if (_meterOut)
        _outMeter.Accumulate(io, frames);
}

}  // namespace mixer
