/*
 * Turns a shape, frequency, Q and gain into one second-order section and computes its response.
 * SetIdentity and Design each write the same filter twice, and the two must agree: _c serves
 * MagnitudeAt, the kernel's rearranged copy serves Tick. Neither touches the running state, which
 * ClearState empties separately.
 */
#include "mixer/Biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace mixer {

void Biquad::SetIdentity() {
    double c[5] = {1, 0, 0, 0, 0};
    std::copy(c, c + 5, _c);
    // State left from an earlier design drains in two frames: the first adds s1, the second the
    // old s2, and from then on y = x.
    _k.b0 = Vec2d(1.0);
    _k.c1 = _k.c2 = _k.a1 = _k.a2 = Vec2d(0.0);
}

void Biquad::Design(BiquadShape shape, double freq, double q, double gainDb, double fs) {
    // Keeps sin(w0), and so alpha, above zero; at zero the poles would sit on the unit circle. At
    // 48000 Hz, 30000 becomes 23995.2.
    freq = std::clamp(freq, 1.0, fs * 0.4999);
    q = std::max(q, 0.01);
    const double w0 = 2.0 * std::numbers::pi * freq / fs;
    const double cw = std::cos(w0), sw = std::sin(w0);
    const double alpha = sw / (2.0 * q);
    // The square root of the linear gain, since peak and shelves reach A squared: 12 dB gives A of
    // about 1.995 and a gain of about 3.98.
    const double A = std::pow(10.0, gainDb / 40.0);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (shape) {
        case BiquadShape::LowPass:
            b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = b0;
            a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
            break;
        case BiquadShape::HighPass:
            b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = b0;
            a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
            break;
        case BiquadShape::BandPass:
            b0 = alpha, b1 = 0, b2 = -alpha;
            a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
            break;
        case BiquadShape::Notch:
            b0 = 1, b1 = -2 * cw, b2 = 1;
            a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
            break;
        case BiquadShape::Peaking:
            b0 = 1 + alpha * A, b1 = -2 * cw, b2 = 1 - alpha * A;
            a0 = 1 + alpha / A, a1 = -2 * cw, a2 = 1 - alpha / A;
            break;
        case BiquadShape::LowShelf: {
            const double s = 2 * std::sqrt(A) * alpha;
            b0 = A * ((A + 1) - (A - 1) * cw + s);
            b1 = 2 * A * ((A - 1) - (A + 1) * cw);
            b2 = A * ((A + 1) - (A - 1) * cw - s);
            a0 = (A + 1) + (A - 1) * cw + s;
            a1 = -2 * ((A - 1) + (A + 1) * cw);
            a2 = (A + 1) + (A - 1) * cw - s;
            break;
        }
        case BiquadShape::HighShelf: {
            const double s = 2 * std::sqrt(A) * alpha;
            b0 = A * ((A + 1) + (A - 1) * cw + s);
            b1 = -2 * A * ((A - 1) + (A + 1) * cw);
            b2 = A * ((A + 1) + (A - 1) * cw - s);
            a0 = (A + 1) - (A - 1) * cw + s;
            a1 = 2 * ((A - 1) - (A + 1) * cw);
            a2 = (A + 1) - (A - 1) * cw - s;
            break;
        }
    }
    _c[0] = b0 / a0;
    _c[1] = b1 / a0;
    _c[2] = b2 / a0;
    _c[3] = a1 / a0;
    _c[4] = a2 / a0;
    _k.b0 = Vec2d(_c[0]);
    _k.c1 = Vec2d(_c[1] - _c[3] * _c[0]);
    _k.c2 = Vec2d(_c[2] - _c[4] * _c[0]);
    _k.a1 = Vec2d(_c[3]);
    _k.a2 = Vec2d(_c[4]);
}

double Biquad::MagnitudeAt(double freq, double fs) const {
    // Here z is a delay of one sample, so z * z is two; at 0 Hz it is 1 and the gain is the ratio
    // of the coefficient sums.
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * freq / fs);
    const std::complex<double> num = _c[0] + _c[1] * z + _c[2] * z * z;
    const std::complex<double> den = 1.0 + _c[3] * z + _c[4] * z * z;
    return std::abs(num / den);
}

}  // namespace mixer
