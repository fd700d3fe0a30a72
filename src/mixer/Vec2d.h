/*
 * Gives filter-style code one value type for a stereo frame, computed in double precision while
 * the buffers stay float. LoadFrame widens two floats, the operators work on left and right
 * independently, and StoreFrame narrows back. Both variants offer the same operations except Raw
 * and the __m128d constructor, which exist only with SSE2, so code using those needs the same
 * guard.
 */
#pragma once
// Two doubles processed together: the left and right channel of one stereo frame. SSE2
// when the target has it, plain scalar code otherwise.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mixer {

#if defined(__SSE2__)
class Vec2d {
  public:
    Vec2d() : _v(_mm_setzero_pd()) {}
    explicit Vec2d(double both) : _v(_mm_set1_pd(both)) {}
    // setr takes its arguments in memory order, which puts left in the low lane.
    Vec2d(double l, double r) : _v(_mm_setr_pd(l, r)) {}
    explicit Vec2d(__m128d v) : _v(v) {}

    // Loads / stores one interleaved stereo frame of floats.
    static Vec2d LoadFrame(const float* p) {
        // Moves exactly eight bytes, one frame of two floats, as if they were a double; load_sd
        // needs no 16-byte alignment and reads nothing past the frame.
        return Vec2d(_mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)))));
    }
    void StoreFrame(float* p) const {
        _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(_mm_cvtpd_ps(_v)));
    }
    __m128d Raw() const { return _v; }
    double Left() const { return _mm_cvtsd_f64(_v); }
    // Only the low lane can be extracted directly, so the high one is copied down first.
    double Right() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(_v, _v)); }

    friend Vec2d operator+(Vec2d a, Vec2d b) { return Vec2d(_mm_add_pd(a._v, b._v)); }
    friend Vec2d operator-(Vec2d a, Vec2d b) { return Vec2d(_mm_sub_pd(a._v, b._v)); }
    friend Vec2d operator*(Vec2d a, Vec2d b) { return Vec2d(_mm_mul_pd(a._v, b._v)); }
    Vec2d& operator+=(Vec2d b) {
        _v = _mm_add_pd(_v, b._v);
        return *this;
    }

  private:
    __m128d _v;
};
#else
class Vec2d {
  public:
    Vec2d() = default;
    explicit Vec2d(double both) : _l(both), _r(both) {}
    Vec2d(double l, double r) : _l(l), _r(r) {}

    static Vec2d LoadFrame(const float* p) { return Vec2d(p[0], p[1]); }
    void StoreFrame(float* p) const {
        p[0] = static_cast<float>(_l);
        p[1] = static_cast<float>(_r);
    }
    double Left() const { return _l; }
    double Right() const { return _r; }

    friend Vec2d operator+(Vec2d a, Vec2d b) { return Vec2d(a._l + b._l, a._r + b._r); }
    friend Vec2d operator-(Vec2d a, Vec2d b) { return Vec2d(a._l - b._l, a._r - b._r); }
    friend Vec2d operator*(Vec2d a, Vec2d b) { return Vec2d(a._l * b._l, a._r * b._r); }
    Vec2d& operator+=(Vec2d b) {
        _l += b._l;
        _r += b._r;
        return *this;
    }

  private:
    double _l = 0;
    double _r = 0;
};
#endif

}  // namespace mixer
