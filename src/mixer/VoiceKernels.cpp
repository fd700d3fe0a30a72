/*
 * Resamples 16-bit source frames and adds them to an interleaved stereo float mix. Stereo and Mono
 * choose a run function for the processor; the caller then invokes it with a position and gain
 * that it owns and that are updated for the next call. For each output frame a run weighs four
 * neighbouring source frames, advances the gain, adds the result and steps the position. No bounds
 * are checked here. Samples keep their 16-bit scale, so any scaling to -1..1 must already be in
 * the gain.
 */
#include "mixer/VoiceKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mixer {

namespace {

// The low 32 bits of the position are the fraction between two frames: 0x180000000 is frame 1 and
// gives 0.5. Fractions just below 1 can round to 1.0, where the weights simply select the next
// frame.
inline float Frac(uint64_t pos) {
    return static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
}

#if !defined(__SSE2__)
// Catmull-Rom weights for frames i-1 to i+2; they sum to 1. At t = 0 only frame i counts; at t =
// 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
inline void Weights(float t, float w[4]) {
    const float t2 = t * t, t3 = t2 * t;
    w[0] = 0.5f * (-t3 + 2.0f * t2 - t);
    w[1] = 0.5f * (3.0f * t3 - 5.0f * t2 + 2.0f);
    w[2] = 0.5f * (-3.0f * t3 + 4.0f * t2 + t);
    w[3] = 0.5f * (t3 - t2);
}
#endif

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
// VoiceKernelsAvx2.cpp
void StereoAvx2(float* out, int n, const int16_t* src, uint64_t& pos, uint64_t step, float& gain,
                float dg);
void MonoAvx2(float* out, int n, const int16_t* src, uint64_t& pos, uint64_t step, float& gain,
              float dg);
#endif

bool VoiceKernels::HasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    // Probed once, on the first call. Both features are required.
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
#else
    return false;
#endif
}

VoiceKernels::Run VoiceKernels::Stereo() {
#if defined(__x86_64__) || defined(__i386__)
    if (HasAvx2())
        return &StereoAvx2;
#endif
    return &StereoPortable;
}

VoiceKernels::Run VoiceKernels::Mono() {
#if defined(__x86_64__) || defined(__i386__)
    if (HasAvx2())
        return &MonoAvx2;
#endif
    return &MonoPortable;
}

// Stereo run: frames i-1 .. i+2 all lie inside the data for each of the n frames.
void VoiceKernels::StereoPortable(float* out, int n, const int16_t* src, uint64_t& pos,
                                  uint64_t step, float& g, float dg) {
    // Working on local copies spares a store per frame, since out could alias the gain reference.
    uint64_t p = pos;
    float gain = g;
#if defined(__SSE2__)
    // Polynomial coefficients of the same weights, highest power first. The "a" set serves frames
    // i-1 and i, the "b" set i+1 and i+2; each value appears twice, for left and right.
    const __m128 c3a = _mm_setr_ps(-0.5f, -0.5f, 1.5f, 1.5f);
    const __m128 c2a = _mm_setr_ps(1.0f, 1.0f, -2.5f, -2.5f);
    const __m128 c1a = _mm_setr_ps(-0.5f, -0.5f, 0.0f, 0.0f);
    const __m128 c0a = _mm_setr_ps(0.0f, 0.0f, 1.0f, 1.0f);
    const __m128 c3b = _mm_setr_ps(-1.5f, -1.5f, 0.5f, 0.5f);
    const __m128 c2b = _mm_setr_ps(2.0f, 2.0f, -0.5f, -0.5f);
    const __m128 c1b = _mm_setr_ps(0.5f, 0.5f, 0.0f, 0.0f);
    for (int k = 0; k < n; ++k) {
        // The integer part must be at least 1, or the subtraction wraps around. Two samples per
        // frame give the factor 2.
        const int16_t* s = src + 2 * ((p >> 32) - 1);
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        // Pairing each sample with itself puts it in the upper half of a 32-bit lane; the
        // arithmetic shift then brings it down with its sign.
        const __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16));
        const __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(raw, raw), 16));
        const __m128 t = _mm_set1_ps(Frac(p));
        const __m128 wa = _mm_add_ps(
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3a, t), c2a), t), c1a), t),
            c0a);
        // The constant term is zero for these two frames, so the last addition is left out.
        const __m128 wb =
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3b, t), c2b), t), c1b), t);
        __m128 acc = _mm_add_ps(_mm_mul_ps(a, wa), _mm_mul_ps(b, wb));
        // Folds the upper frame onto the lower, leaving left and right sums in the low two lanes.
        acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
        // Stepped before use, so the last of n frames has the starting gain plus n * dg, and the
        // next run continues from there.
        gain += dg;
        acc = _mm_mul_ps(acc, _mm_set1_ps(gain));
        // Eight bytes are one stereo frame, so the neighbouring output frames aren't touched.
        double* o = reinterpret_cast<double*>(out + 2 * k);
        const __m128 prev = _mm_castpd_ps(_mm_load_sd(o));
        _mm_store_sd(o, _mm_castps_pd(_mm_add_ps(prev, acc)));
        p += step;
    }
#else
    for (int k = 0; k < n; ++k) {
        const int16_t* s = src + 2 * ((p >> 32) - 1);
        float w[4];
        Weights(Frac(p), w);
        gain += dg;
        // Even offsets are the left samples, odd ones the right.
        out[2 * k] += gain * (w[0] * s[0] + w[1] * s[2] + w[2] * s[4] + w[3] * s[6]);
        out[2 * k + 1] += gain * (w[0] * s[1] + w[1] * s[3] + w[2] * s[5] + w[3] * s[7]);
        p += step;
    }
#endif
    pos = p;
    g = gain;
}

void VoiceKernels::MonoPortable(float* out, int n, const int16_t* src, uint64_t& pos, uint64_t step,
                                float& g, float dg) {
    uint64_t p = pos;
    float gain = g;
#if defined(__SSE2__)
    // One lane per source frame here, i-1 to i+2, so a single vector holds all four weights.
    const __m128 c3 = _mm_setr_ps(-0.5f, 1.5f, -1.5f, 0.5f);
    const __m128 c2 = _mm_setr_ps(1.0f, -2.5f, 2.0f, -0.5f);
    const __m128 c1 = _mm_setr_ps(-0.5f, 0.0f, 0.5f, 0.0f);
    const __m128 c0 = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f);
    for (int k = 0; k < n; ++k) {
        const int16_t* s = src + ((p >> 32) - 1);
        // Reads just the four samples needed, eight bytes.
        const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
        const __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16));
        const __m128 t = _mm_set1_ps(Frac(p));
        const __m128 w = _mm_add_ps(
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3, t), c2), t), c1), t), c0);
        __m128 m = _mm_mul_ps(a, w);
        // Two folds add the four lanes into the lowest one.
        m = _mm_add_ps(m, _mm_movehl_ps(m, m));
        m = _mm_add_ss(m, _mm_shuffle_ps(m, m, 1));
        gain += dg;
        m = _mm_mul_ss(m, _mm_set_ss(gain));
        // Copies the single sample to both channels.
        const __m128 both = _mm_shuffle_ps(m, m, 0);
        double* o = reinterpret_cast<double*>(out + 2 * k);
        const __m128 prev = _mm_castpd_ps(_mm_load_sd(o));
        _mm_store_sd(o, _mm_castps_pd(_mm_add_ps(prev, both)));
        p += step;
    }
#else
    for (int k = 0; k < n; ++k) {
        const int16_t* s = src + ((p >> 32) - 1);
        float w[4];
        Weights(Frac(p), w);
        gain += dg;
        const float v = gain * (w[0] * s[0] + w[1] * s[1] + w[2] * s[2] + w[3] * s[3]);
        out[2 * k] += v;
        out[2 * k + 1] += v;
        p += step;
    }
#endif
    // Handed back so that the next run goes on without a jump in position or gain.
    pos = p;
    g = gain;
}

}  // namespace mixer
