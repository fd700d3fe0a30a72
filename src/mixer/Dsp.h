#pragma once
// Base of every unit's signal processing: interleaved stereo in place, one virtual call
// per block. Parameters arrive already clamped to their range, on the mixer thread.

#include "mixer/Meter.h"
#include "mixer/Types.h"

namespace mixer {

class Dsp {
  public:
    explicit Dsp(UnitType type) : _type(type) {}
    virtual ~Dsp();
    Dsp(const Dsp&) = delete;
    Dsp& operator=(const Dsp&) = delete;

    UnitType Type() const { return _type; }

    // Main thread, while the mixer does not run this unit: size buffers for the rate.
    virtual void Prepare(int sampleRate, int maxFrames);
    // Mixer thread.
    virtual void SetParameter(int index, float value) = 0;
    virtual void Reset() {}
    // Mixer thread, before the first Process after the unit was bypassed (or ever).
    virtual void Resume() {}
    virtual void Process(float* io, int frames) = 0;

    // Mixer thread: meters, bypass, Process.
    void Run(float* io, int frames);
    void SetBypass(bool bypass) { _bypass = bypass; }
    void SetMetering(bool input, bool output);

    const Meter& InputMeter() const { return _inMeter; }
    const Meter& OutputMeter() const { return _outMeter; }

  protected:
    int _sampleRate = 48000;
    int _maxFrames = 256;

  private:
    UnitType _type;
    bool _bypass = false;
    bool _running = false;  // processed the last block
    bool _meterIn = false;
    bool _meterOut = false;
    Meter _inMeter;
    Meter _outMeter;
};

}  // namespace mixer
