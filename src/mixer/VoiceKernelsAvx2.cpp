// AVX2/FMA versions of the voice kernels (see VoiceKernels.h): one 128-bit load brings the
// four neighbour frames of a stereo source, widened to eight floats at once; two output
// frames are finished per step.

#include "mixer/VoiceKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace mixer {

namespace {

// The cast to 32 bits drops the whole frames and keeps the fraction, so 0x80000000 in the low half
// becomes 0.5 in all eight lanes.
__attribute__((target("avx2,fma"))) inline __m256 FracBoth(uint64_t p) {
    return _mm256_set1_ps(static_cast<float>(static_cast<uint32_t>(p)) * (1.0f / 4294967296.0f));
}

}  // namespace

// Adds n frames to out, and leaves pos and gain where the next call has to resume. No bounds are
// checked here: for each output frame the source must be readable from one frame before the
// integer position to two after it. Samples are not scaled, so gain must already carry the factor
// that brings 16-bit values to the output's range.
__attribute__((target("avx2,fma"))) void StereoAvx2(float* out, int n, const int16_t* src,
                                                    uint64_t& pos, uint64_t step, float& gain,
                                                    float dg) {
    // Lanes: L-1 R-1 L0 R0 L1 R1 L2 R2, weights w0 w0 w1 w1 w2 w2 w3 w3.
    const __m256 c3 = _mm256_setr_ps(-0.5f, -0.5f, 1.5f, 1.5f, -1.5f, -1.5f, 0.5f, 0.5f);
    // Each column of c3 to c0 is one neighbour's cubic in the fraction t. At t = 0.5 the weights
    // come to -0.0625, 0.5625, 0.5625 and -0.0625, which sum to 1; at t = 0 only L0 and R0 count.
    const __m256 c2 = _mm256_setr_ps(1.0f, 1.0f, -2.5f, -2.5f, 2.0f, 2.0f, -0.5f, -0.5f);
    const __m256 c1 = _mm256_setr_ps(-0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f);
    const __m256 c0 = _mm256_setr_ps(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    // The gain steps before it is applied: the first frame of a pair gets g + dg, the second g +
    // 2dg, the same for left and right.
    const __m128 dgPair = _mm_setr_ps(dg, dg, 2.0f * dg, 2.0f * dg);
    uint64_t p = pos;
    float g = gain;
    int k = 0;
    for (; k + 2 <= n; k += 2) {
        const uint64_t p1 = p + step;
        // Sixteen bytes are exactly four stereo frames, starting one before the integer position.
        // The load is unaligned because that start can be any frame.
        const __m256 s0 = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * ((p >> 32) - 1)))));
        const __m256 s1 = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * ((p1 >> 32) - 1)))));
        const __m256 t0 = FracBoth(p), t1 = FracBoth(p1);
        const __m256 w0 =
            _mm256_fmadd_ps(_mm256_fmadd_ps(_mm256_fmadd_ps(c3, t0, c2), t0, c1), t0, c0);
        const __m256 w1 =
            _mm256_fmadd_ps(_mm256_fmadd_ps(_mm256_fmadd_ps(c3, t1, c2), t1, c1), t1, c0);
        const __m256 m0 = _mm256_mul_ps(s0, w0), m1 = _mm256_mul_ps(s1, w1);
        // Adding the upper half to the lower leaves L-1 + L1, R-1 + R1, L0 + L2, R0 + R2, all
        // weighted, so one more addition per channel remains.
        const __m128 a0 = _mm_add_ps(_mm256_castps256_ps128(m0), _mm256_extractf128_ps(m0, 1));
        const __m128 a1 = _mm_add_ps(_mm256_castps256_ps128(m1), _mm256_extractf128_ps(m1, 1));
        // The first shuffle takes the low pairs of a0 and a1, the second their high pairs; their
        // sum is L R of frame k, then L R of frame k + 1.
        const __m128 lr = _mm_add_ps(_mm_shuffle_ps(a0, a1, _MM_SHUFFLE(1, 0, 1, 0)),
                                     _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 2, 3, 2)));
        const __m128 gv = _mm_add_ps(_mm_set1_ps(g), dgPair);
        g += 2.0f * dg;
        const __m128 o = _mm_loadu_ps(out + 2 * k);
        _mm_storeu_ps(out + 2 * k, _mm_fmadd_ps(lr, gv, o));
        p = p1 + step;
    }
    // An odd n leaves one frame. It has room for only two floats in out, so the 16-byte load and
    // store of the loop would run past the end.
    if (k < n) {
        const __m256 s0 = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * ((p >> 32) - 1)))));
        const __m256 t0 = FracBoth(p);
        const __m256 w0 =
            _mm256_fmadd_ps(_mm256_fmadd_ps(_mm256_fmadd_ps(c3, t0, c2), t0, c1), t0, c0);
        const __m256 m0 = _mm256_mul_ps(s0, w0);
        __m128 a0 = _mm_add_ps(_mm256_castps256_ps128(m0), _mm256_extractf128_ps(m0, 1));
        a0 = _mm_add_ps(a0, _mm_movehl_ps(a0, a0));
        g += dg;
        // The double is just a carrier for eight bytes: one left and right float are moved
        // together, with no conversion.
        double* o = reinterpret_cast<double*>(out + 2 * k);
        const __m128 prev = _mm_castpd_ps(_mm_load_sd(o));
        _mm_store_sd(o, _mm_castps_pd(_mm_fmadd_ps(a0, _mm_set1_ps(g), prev)));
        p += step;
    }
    pos = p;
    gain = g;
}

// Has the same contract as StereoAvx2, but the source holds one sample per frame and each result
// is written to both output channels.
__attribute__((target("avx2,fma"))) void MonoAvx2(float* out, int n, const int16_t* src,
                                                  uint64_t& pos, uint64_t step, float& gain,
                                                  float dg) {
    // Lanes: taps -1 0 1 2 of frame k, then of frame k + 1.
    const __m256 c3 = _mm256_setr_ps(-0.5f, 1.5f, -1.5f, 0.5f, -0.5f, 1.5f, -1.5f, 0.5f);
    const __m256 c2 = _mm256_setr_ps(1.0f, -2.5f, 2.0f, -0.5f, 1.0f, -2.5f, 2.0f, -0.5f);
    const __m256 c1 = _mm256_setr_ps(-0.5f, 0.0f, 0.5f, 0.0f, -0.5f, 0.0f, 0.5f, 0.0f);
    const __m256 c0 = _mm256_setr_ps(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    const __m128 dgPair = _mm_setr_ps(dg, dg, 2.0f * dg, 2.0f * dg);
    uint64_t p = pos;
    float g = gain;
    int k = 0;
    for (; k + 2 <= n; k += 2) {
        const uint64_t p1 = p + step;
        // Eight bytes hold the four taps of one frame, so two such loads fill the register that
        // stereo needs for a single frame.
        const __m128i r0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + (p >> 32) - 1));
        const __m128i r1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + (p1 >> 32) - 1));
        const __m256 s = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_unpacklo_epi64(r0, r1)));
        const float f0 = static_cast<float>(static_cast<uint32_t>(p)) * (1.0f / 4294967296.0f);
        const float f1 = static_cast<float>(static_cast<uint32_t>(p1)) * (1.0f / 4294967296.0f);
        // The first argument becomes the upper half, so f1 goes with the taps of frame k + 1.
        const __m256 t = _mm256_set_m128(_mm_set1_ps(f1), _mm_set1_ps(f0));
        const __m256 w = _mm256_fmadd_ps(_mm256_fmadd_ps(_mm256_fmadd_ps(c3, t, c2), t, c1), t, c0);
        __m256 m = _mm256_mul_ps(s, w);
        // hadd works within each 128-bit half, so after two rounds every lane of a half holds the
        // sum of that frame's four products.
        m = _mm256_hadd_ps(m, m);
        m = _mm256_hadd_ps(m, m);
        // Picking lane 0 of each half gives sum k twice, then sum k + 1 twice, which is already
        // interleaved stereo.
        const __m128 both = _mm_shuffle_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1),
                                           _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 gv = _mm_add_ps(_mm_set1_ps(g), dgPair);
        g += 2.0f * dg;
        const __m128 o = _mm_loadu_ps(out + 2 * k);
        _mm_storeu_ps(out + 2 * k, _mm_fmadd_ps(both, gv, o));
        p = p1 + step;
    }
    if (k < n) {
        // The last frame of an odd n goes through the portable kernel as a run of one, and the
        // position and gain it leaves are carried on.
        uint64_t one = p;
        float g1 = g;
        VoiceKernels::MonoPortable(out + 2 * k, 1, src, one, step, g1, dg);
        p = one;
        g = g1;
    }
    pos = p;
    gain = g;
}

}  // namespace mixer
#endif
