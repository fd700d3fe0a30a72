#include "mixer/VoiceRenderer.h"

#include <algorithm>
#include <cstdint>

#include "mixer/SoundData.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mixer {

namespace {

constexpr double kOne = 4294967296.0;  // 1.0 in 32.32
constexpr float kInt16Scale = 1.0f / 32768.0f;

inline float Frac(uint64_t pos) {
    return static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
}

inline void Weights(float t, float w[4]) {
    const float t2 = t * t, t3 = t2 * t;
    w[0] = 0.5f * (-t3 + 2.0f * t2 - t);
    w[1] = 0.5f * (3.0f * t3 - 5.0f * t2 + 2.0f);
    w[2] = 0.5f * (-3.0f * t3 + 4.0f * t2 + t);
    w[3] = 0.5f * (t3 - t2);
}

// Stereo run: frames i-1 .. i+2 all lie inside the data for each of the n frames.
void RunStereo(float* out, int n, const int16_t* src, uint64_t& pos, uint64_t step, float& g,
               float dg) {
    uint64_t p = pos;
    float gain = g;
#if defined(__SSE2__)
    const __m128 c3a = _mm_setr_ps(-0.5f, -0.5f, 1.5f, 1.5f);
    const __m128 c2a = _mm_setr_ps(1.0f, 1.0f, -2.5f, -2.5f);
    const __m128 c1a = _mm_setr_ps(-0.5f, -0.5f, 0.0f, 0.0f);
    const __m128 c0a = _mm_setr_ps(0.0f, 0.0f, 1.0f, 1.0f);
    const __m128 c3b = _mm_setr_ps(-1.5f, -1.5f, 0.5f, 0.5f);
    const __m128 c2b = _mm_setr_ps(2.0f, 2.0f, -0.5f, -0.5f);
    const __m128 c1b = _mm_setr_ps(0.5f, 0.5f, 0.0f, 0.0f);
    for (int k = 0; k < n; ++k) {
        const int16_t* s = src + 2 * ((p >> 32) - 1);
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16));
        const __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(raw, raw), 16));
        const __m128 t = _mm_set1_ps(Frac(p));
        const __m128 wa = _mm_add_ps(
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3a, t), c2a), t), c1a), t),
            c0a);
        const __m128 wb =
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3b, t), c2b), t), c1b), t);
        __m128 acc = _mm_add_ps(_mm_mul_ps(a, wa), _mm_mul_ps(b, wb));
        acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
        gain += dg;
        acc = _mm_mul_ps(acc, _mm_set1_ps(gain));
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
        out[2 * k] += gain * (w[0] * s[0] + w[1] * s[2] + w[2] * s[4] + w[3] * s[6]);
        out[2 * k + 1] += gain * (w[0] * s[1] + w[1] * s[3] + w[2] * s[5] + w[3] * s[7]);
        p += step;
    }
#endif
    pos = p;
    g = gain;
}

void RunMono(float* out, int n, const int16_t* src, uint64_t& pos, uint64_t step, float& g,
             float dg) {
    uint64_t p = pos;
    float gain = g;
#if defined(__SSE2__)
    const __m128 c3 = _mm_setr_ps(-0.5f, 1.5f, -1.5f, 0.5f);
    const __m128 c2 = _mm_setr_ps(1.0f, -2.5f, 2.0f, -0.5f);
    const __m128 c1 = _mm_setr_ps(-0.5f, 0.0f, 0.5f, 0.0f);
    const __m128 c0 = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f);
    for (int k = 0; k < n; ++k) {
        const int16_t* s = src + ((p >> 32) - 1);
        const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
        const __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16));
        const __m128 t = _mm_set1_ps(Frac(p));
        const __m128 w = _mm_add_ps(
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3, t), c2), t), c1), t), c0);
        __m128 m = _mm_mul_ps(a, w);
        m = _mm_add_ps(m, _mm_movehl_ps(m, m));
        m = _mm_add_ss(m, _mm_shuffle_ps(m, m, 1));
        gain += dg;
        m = _mm_mul_ss(m, _mm_set_ss(gain));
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
    pos = p;
    g = gain;
}

// Source index for a neighbour outside the fast run: wrapped into the loop region of a
// looping voice, -1 (silence) outside the data otherwise.
inline int64_t MapIndex(int64_t idx, bool looping, int64_t lo, int64_t hi, int64_t loopStart,
                        int64_t last) {
    if (looping) {
        const int64_t span = hi + 1 - loopStart;
        if (idx > hi)
            return loopStart + (idx - hi - 1) % span;
        if (idx < lo) {
            if (lo == loopStart)
                return hi - (lo - idx - 1) % span;
            return idx < 0 ? -1 : idx;
        }
        return idx;
    }
    return (idx < 0 || idx > last) ? -1 : idx;
}

}  // namespace

bool VoiceRenderer::Render(VoiceState& v, float* out, int frames, double ratio) {
    const float target = (v.paused || v.stopping) ? 0.0f : v.volume;
    if (v.gain == 0.0f && target == 0.0f)
        return !v.stopping;  // silent and held: the position stays
    const SoundData& s = *v.sound;
    const int channels = s.channels;
    const int16_t* src = s.samples.data();
    const int64_t last = static_cast<int64_t>(s.frames) - 1;
    ratio = std::clamp(ratio, 1.0 / 4096.0, 256.0);
    const uint64_t step = static_cast<uint64_t>(ratio * kOne + 0.5);
    const bool looping = v.looping;
    const int64_t loopStart = looping ? v.loopStart : 0;
    float g = v.gain * kInt16Scale;
    const float dg = (target - v.gain) * kInt16Scale / static_cast<float>(frames);
    uint64_t pos = v.position;
    bool ended = false;
    int done = 0;
    while (done < frames) {
        const int64_t hi = (!looping || v.beyondLoop) ? last : static_cast<int64_t>(v.loopEnd);
        const int64_t i = static_cast<int64_t>(pos >> 32);
        if (i > hi) {
            if (!looping) {
                ended = true;
                break;
            }
            const uint64_t span = static_cast<uint64_t>(hi + 1 - loopStart) << 32;
            const uint64_t over = (pos - (static_cast<uint64_t>(hi + 1) << 32)) % span;
            pos = (static_cast<uint64_t>(loopStart) << 32) + over;
            v.beyondLoop = false;
            continue;
        }
        const int64_t lo = (looping && i >= loopStart) ? loopStart : 0;
        if (i - 1 >= lo && i + 2 <= hi) {
            const uint64_t limit = static_cast<uint64_t>(hi - 1) << 32;
            const uint64_t run = (limit - pos + step - 1) / step;
            const int n =
                static_cast<int>(std::min<uint64_t>(run, static_cast<uint64_t>(frames - done)));
            if (channels == 2)
                RunStereo(out + 2 * done, n, src, pos, step, g, dg);
            else
                RunMono(out + 2 * done, n, src, pos, step, g, dg);
            done += n;
            continue;
        }
        // Edge frame: neighbours wrap into the loop or read as silence.
        float w[4];
        Weights(Frac(pos), w);
        g += dg;
        float acc[2] = {0.0f, 0.0f};
        for (int k = 0; k < 4; ++k) {
            const int64_t idx = MapIndex(i - 1 + k, looping, lo, hi, loopStart, last);
            if (idx < 0)
                continue;
            if (channels == 2) {
                acc[0] += w[k] * src[2 * idx];
                acc[1] += w[k] * src[2 * idx + 1];
            } else {
                acc[0] += w[k] * src[idx];
            }
        }
        if (channels != 2)
            acc[1] = acc[0];
        out[2 * done] += g * acc[0];
        out[2 * done + 1] += g * acc[1];
        pos += step;
        ++done;
    }
    v.position = pos;
    v.gain = ended ? 0.0f : target;
    if (ended)
        return false;
    return !(v.stopping && target == 0.0f);
}

}  // namespace mixer
