#pragma once
// Multiband equaliser: five bands (A..E), each disabled or one filter type (low/high-pass
// at 12, 24 or 48 dB/oct, shelves, peaking, band-pass, notch) with frequency, Q and gain.
// The 24 and 48 dB/oct types are Butterworth cascades (Q ignored); frequency, Q and gain
// glide. Every frame runs through all active sections in one pass.

#include "mixer/Biquad.h"
#include "mixer/Dsp.h"
#include "mixer/Smoother.h"
#include "mixer/UnitParameters.h"

namespace mixer {

class MultibandEqDsp : public Dsp {
  public:
    static constexpr int kMaxSections = 4;

    MultibandEqDsp();
    void Prepare(int sampleRate, int maxFrames) override;
    void SetParameter(int index, float value) override;
    void Reset() override;
    void Process(float* io, int frames) override;

    // Magnitude of the whole unit at freq with the current (glided) settings.
    double MagnitudeAt(double freq) const;

  private:
    struct Band {
        EqFilterType type = EqFilterType::Disabled;
        Smoother logFreq, q, gainDb;
        int sections = 0;
        Biquad stage[kMaxSections];
    };
    void DesignBand(Band& band);
    void Rebuild();

    Band _bands[eq_param::kBands];
    Biquad* _active[eq_param::kBands * kMaxSections] = {};
    int _numActive = 0;
    double _coef = 0.1;
    bool _primed = false;
};

}  // namespace mixer
