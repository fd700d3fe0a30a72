/*
 * Filters interleaved stereo in place through a series of bands, each made of zero, one, two or
 * four biquad sections. SetParameter changes a band's type at once but only moves targets for
 * frequency, Q and gain; Process then glides towards them, one smoothing step and, if needed, one
 * redesign per chunk. Until the first Process call there is nothing to glide from, so values are
 * taken over directly. Prepare must come before processing, since the smoothing coefficient and
 * the filter designs depend on the sample rate.
 */
#include "mixer/MultibandEqDsp.h"

#include <algorithm>
#include <cmath>

#include "mixer/VoiceKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define LOOPGRID_EQ_FMA 1
#endif

namespace mixer {

namespace {

// Frames per smoothing step. Prepare derives _coef from it, so the two have to change together.
constexpr int kChunk = 32;
// One Q for each section of the 24 and 48 types. They replace the band's own Q, so the Q parameter
// has no effect on those types.
constexpr double kQ24[2] = {0.54119610014619698, 1.3065629648763766};
constexpr double kQ48[4] = {0.50979557910415918, 0.60134488693504529, 0.89997622313641570,
                            2.5629154477415061};

struct Layout {
    int sections;
    BiquadShape shape;
    const double* fixedQ;  // null: the band's Q
};

// Section counts are limited to 0, 1, 2 and 4, which the switch in Process relies on. Disabled,
// Count and values outside the enum get 0 sections, so the band is passed over.
Layout LayoutOf(EqFilterType type) {
    switch (type) {
        case EqFilterType::LowPass12:
            return {1, BiquadShape::LowPass, nullptr};
        case EqFilterType::LowPass24:
            return {2, BiquadShape::LowPass, kQ24};
        case EqFilterType::LowPass48:
            return {4, BiquadShape::LowPass, kQ48};
        case EqFilterType::HighPass12:
            return {1, BiquadShape::HighPass, nullptr};
        case EqFilterType::HighPass24:
            return {2, BiquadShape::HighPass, kQ24};
        case EqFilterType::HighPass48:
            return {4, BiquadShape::HighPass, kQ48};
        case EqFilterType::LowShelf:
            return {1, BiquadShape::LowShelf, nullptr};
        case EqFilterType::HighShelf:
            return {1, BiquadShape::HighShelf, nullptr};
        case EqFilterType::Peaking:
            return {1, BiquadShape::Peaking, nullptr};
        case EqFilterType::BandPass:
            return {1, BiquadShape::BandPass, nullptr};
        case EqFilterType::Notch:
            return {1, BiquadShape::Notch, nullptr};
        case EqFilterType::Disabled:
        case EqFilterType::Count:
            break;
    }
    return {0, BiquadShape::LowPass, nullptr};
}

}  // namespace

MultibandEqDsp::MultibandEqDsp() : Dsp(UnitType::MultibandEq) {
    for (int b = 0; b < eq_param::kBands; ++b) {
        ParameterInfo f, q, g;
        // Each band owns four consecutive parameters: type, frequency, Q and gain. Index 6 is
        // therefore band 1 (6 / 4), Q (6 % 4 = 2). SetParameter splits the index the same way.
        GetParameterInfo(UnitType::MultibandEq, b * 4 + 1, &f);
        GetParameterInfo(UnitType::MultibandEq, b * 4 + 2, &q);
        GetParameterInfo(UnitType::MultibandEq, b * 4 + 3, &g);
        // Frequency is smoothed as a base-2 logarithm so that a glide covers equal musical
        // intervals: halfway from 100 Hz to 400 Hz is 200 Hz, not 250.
        _bands[b].logFreq.Snap(std::log2(f.defaultValue));
        _bands[b].q.Snap(q.defaultValue);
        _bands[b].gainDb.Snap(g.defaultValue);
    }
}

void MultibandEqDsp::Prepare(int sampleRate, int maxFrames) {
    Dsp::Prepare(sampleRate, maxFrames);
    _coef = Smoother::Coefficient(kChunk, 0.01, sampleRate);
    for (Band& b : _bands)
        DesignBand(b);
}

// Designs from the smoothers' current values, not their targets, so a call in mid-glide gives the
// filter for that moment. A band without sections is left untouched.
void MultibandEqDsp::DesignBand(Band& band) {
    const Layout layout = LayoutOf(band.type);
    const double freq = std::exp2(band.logFreq.Current());
    for (int s = 0; s < layout.sections; ++s) {
        const double q = layout.fixedQ ? layout.fixedQ[s] : band.q.Current();
        band.stage[s].Design(layout.shape, freq, q, band.gainDb.Current(), _sampleRate);
    }
}

// Lists the sections in use, in processing order. It has to run whenever a band's section count
// changes, because MagnitudeAt and the early return in Process go by this list.
void MultibandEqDsp::Rebuild() {
    _numActive = 0;
    for (Band& b : _bands)
        for (int s = 0; s < b.sections; ++s)
            _active[_numActive++] = &b.stage[s];
}

void MultibandEqDsp::SetParameter(int index, float value) {
    if (index < 0 || index >= eq_param::Count)
        return;
    Band& band = _bands[index / 4];
    switch (index % 4) {
        case 0: {
            const auto type = static_cast<EqFilterType>(static_cast<int>(value));
            // Setting the same type again must not clear the filter state, which would interrupt
            // the sound.
            if (type == band.type)
                return;
            band.type = type;
            band.sections = LayoutOf(type).sections;
            // State left by the old type does not fit the new coefficients, so it is dropped in
            // every stage, including those the new type leaves idle.
            for (Biquad& s : band.stage)
                s.ClearState();
            DesignBand(band);
            Rebuild();
            return;
        }
        case 1: {
            // The floor of 1 Hz keeps the logarithm finite: 0 or a negative frequency becomes
            // log2(1) = 0.
            const double t = std::log2(std::max(1.0f, value));
            _primed ? band.logFreq.SetTarget(t) : band.logFreq.Snap(t);
            break;
        }
        case 2:
            _primed ? band.q.SetTarget(value) : band.q.Snap(value);
            break;
        case 3:
            _primed ? band.gainDb.SetTarget(value) : band.gainDb.Snap(value);
            break;
    }
    // Once primed, Process redesigns the band as its smoothers move; before that nothing else
    // would bring the new value into the coefficients.
    if (!_primed)
        DesignBand(band);
}

// Ends any glide at its target and silences the filter tails. _primed stays as it is, so after a
// first Process call later changes still glide.
void MultibandEqDsp::Reset() {
    for (Band& b : _bands) {
        b.logFreq.Snap(b.logFreq.Target());
        b.q.Snap(b.q.Target());
        b.gainDb.Snap(b.gainDb.Target());
        for (Biquad& s : b.stage)
            s.ClearState();
        DesignBand(b);
    }
}

// The sections run in series, so their gains multiply: two at 0.5 give 0.25. With no active
// section the result is 1, and during a glide it follows the coefficients of the moment.
double MultibandEqDsp::MagnitudeAt(double freq) const {
    double m = 1.0;
    for (int i = 0; i < _numActive; ++i)
        m *= _active[i]->MagnitudeAt(freq, _sampleRate);
    return m;
}

namespace {

// One band's sections over a stretch of frames, with the sections held in locals so
// their state stays in registers across the frames.
template <int N>
void RunSections(Biquad* stages, float* io, int frames) {
    Biquad::Kernel local[N];
    for (int s = 0; s < N; ++s)
        local[s] = stages[s].GetKernel();
    for (int f = 0; f < frames; ++f) {
        Vec2d x = Vec2d::LoadFrame(io + 2 * f);
        for (int s = 0; s < N; ++s)
            x = local[s].Tick(x);
        x.StoreFrame(io + 2 * f);
    }
    // The advanced state goes back to the stages, or the next chunk would resume from old values
    // and click.
    for (int s = 0; s < N; ++s)
        stages[s].GetKernel() = local[s];
}

#if defined(LOOPGRID_EQ_FMA)
// The same sections with fused multiply-adds: four fused operations and one multiply per
// section and frame, and a shorter loop-carried path.
template <int N>
__attribute__((target("avx2,fma"))) void RunSectionsFma(Biquad* stages, float* io, int frames) {
    __m128d b0[N], c1[N], c2[N], a1[N], a2[N], s1[N], s2[N];
    for (int s = 0; s < N; ++s) {
        const Biquad::Kernel& k = stages[s].GetKernel();
        b0[s] = k.b0.Raw();
        c1[s] = k.c1.Raw();
        c2[s] = k.c2.Raw();
        a1[s] = k.a1.Raw();
        a2[s] = k.a2.Raw();
        s1[s] = k.s1.Raw();
        s2[s] = k.s2.Raw();
    }
    for (int f = 0; f < frames; ++f) {
        double* p = reinterpret_cast<double*>(io + 2 * f);
        // Loads 8 bytes, the left and right floats of one frame, and widens them to two doubles,
        // so both channels go through the section together.
        __m128d x = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(p)));
        for (int s = 0; s < N; ++s) {
            const __m128d y = _mm_fmadd_pd(b0[s], x, s1[s]);
            // Both updates need the old s1, so the new one waits in n1 until s2 is done. Neither
            // uses y, which shortens the dependency from frame to frame. With x = 1, b0 = 0.5, c1
            // = 0.2, c2 = 0.1, a1 = 0.4, a2 = 0.3, s1 = 0.1 and s2 = 0: y = 0.6, n1 = 0.16 and s2
            // = 0.07.
            const __m128d n1 = _mm_fnmadd_pd(a1[s], s1[s], _mm_fmadd_pd(c1[s], x, s2[s]));
            s2[s] = _mm_fnmadd_pd(a2[s], s1[s], _mm_mul_pd(c2[s], x));
            s1[s] = n1;
            x = y;
        }
        _mm_store_sd(p, _mm_castps_pd(_mm_cvtpd_ps(x)));
    }
    // Only the state is written back; the coefficients were just read.
    for (int s = 0; s < N; ++s) {
        Biquad::Kernel& k = stages[s].GetKernel();
        k.s1 = Vec2d(s1[s]);
        k.s2 = Vec2d(s2[s]);
    }
}
#endif

template <int N>
void RunBand(Biquad* stages, float* io, int frames) {
#if defined(LOOPGRID_EQ_FMA)
    // RunSectionsFma is built for AVX2 and FMA whatever processor the program meets, so the choice
    // has to be made at run time.
    if (VoiceKernels::HasAvx2()) {
        RunSectionsFma<N>(stages, io, frames);
        return;
    }
#endif
    RunSections<N>(stages, io, frames);
}

}  // namespace

void MultibandEqDsp::Process(float* io, int frames) {
    // Set even when no band is active, so from the first call on parameter changes glide.
    _primed = true;
    if (_numActive == 0)
        return;
    for (int start = 0; start < frames; start += kChunk) {
        // 100 frames become chunks of 32, 32, 32 and 4. The short last one still takes a full
        // smoothing step.
        const int n = std::min(frames - start, kChunk);
        float* chunk = io + 2 * start;
        for (Band& b : _bands) {
            if (b.sections == 0)
                continue;
            // The three steps are kept as separate statements because chaining the calls with ||
            // would skip the later smoothers whenever an earlier one moved. Disabled bands don't
            // get here, so their smoothers stand still until a type is set.
            const bool f = b.logFreq.Step(_coef, 1e-4);
            const bool q = b.q.Step(_coef, 1e-4);
            const bool g = b.gainDb.Step(_coef, 1e-3);
            if (f || q || g)
                DesignBand(b);
            switch (b.sections) {
                case 1:
                    RunBand<1>(b.stage, chunk, n);
                    break;
                case 2:
                    RunBand<2>(b.stage, chunk, n);
                    break;
                // Four sections: zero was skipped above, and LayoutOf gives no other count.
                default:
                    RunBand<4>(b.stage, chunk, n);
                    break;
            }
        }
    }
}

}  // namespace mixer
