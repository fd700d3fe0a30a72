#include "kits/Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kits {

namespace {

double DbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

}  // namespace

Loudness MeasureLoudness(const float* interleaved, size_t frames, int channels, int rate,
                         bool truePeak) {
    std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> st(
        ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                     truePeak ? EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_I),
        [](ebur128_state* s) { ebur128_destroy(&s); });
    if (!st)
        throw std::runtime_error("ebur128_init failed");
    if (ebur128_add_frames_float(st.get(), interleaved, frames) != EBUR128_SUCCESS)
        throw std::runtime_error("ebur128_add_frames_float failed");
    Loudness out;
    double lufs = -70;
    if (ebur128_loudness_global(st.get(), &lufs) == EBUR128_SUCCESS && std::isfinite(lufs))
        out.integrated = lufs;
    double peak = 0;
    for (int c = 0; truePeak && c < channels; ++c) {
        double p = 0;
        ebur128_true_peak(st.get(), static_cast<unsigned>(c), &p);
        peak = std::max(peak, p);
    }
    out.truePeak = peak > 0 ? 20.0 * std::log10(peak) : -120.0;
    return out;
}

Loudness MeasureLoudness(const Stereo& sound, bool truePeak) {
    std::vector<float> inter(sound.Frames() * 2);
    for (size_t i = 0; i < sound.Frames(); ++i) {
        inter[2 * i] = sound.l[i];
        inter[2 * i + 1] = sound.r[i];
    }
    return MeasureLoudness(inter.data(), sound.Frames(), 2, 44100, truePeak);
}

namespace {

// Unity below the knee, smooth approach to the ceiling above it.
inline float SoftKnee(float x, float knee, float ceiling) {
    float a = std::fabs(x);
    if (a <= knee)
        return x;
    float room = ceiling - knee;
    float y = knee + room * std::tanh((a - knee) / room);
    return x < 0 ? -y : y;
}

void ApplyGainAndKnee(const Stereo& in, Stereo& out, double gain, float knee, float ceiling) {
    out.Resize(in.Frames());
    for (size_t i = 0; i < in.Frames(); ++i) {
        out.l[i] = SoftKnee(static_cast<float>(in.l[i] * gain), knee, ceiling);
        out.r[i] = SoftKnee(static_cast<float>(in.r[i] * gain), knee, ceiling);
    }
}

}  // namespace

Loudness Master(Stereo& sound, double targetLufs, double ceilingDbtp) {
    // Integrated loudness scales with gain, so one measurement of the raw render sets the
    // gain; the knee only trims peaks, and one correction pass makes up for what it took.
    Loudness m = MeasureLoudness(sound, false);
    if (m.integrated <= -69.0)
        return m;  // silence stays silence
    double gain = DbToGain(targetLufs - m.integrated);
    // The knee works on sample peaks; leave a little room for inter-sample peaks and for
    // the lossy encoder's overshoot.
    float ceiling = static_cast<float>(DbToGain(ceilingDbtp - 0.5));
    float knee = ceiling * 0.6f;
    float peak = 0;
    for (size_t i = 0; i < sound.Frames(); ++i)
        peak = std::max({peak, std::fabs(sound.l[i]), std::fabs(sound.r[i])});
    Stereo out;
    ApplyGainAndKnee(sound, out, gain, knee, ceiling);
    if (peak * gain > knee) {
        m = MeasureLoudness(out, false);
        gain *= DbToGain(targetLufs - m.integrated);
        ApplyGainAndKnee(sound, out, gain, knee, ceiling);
    }
    m = MeasureLoudness(out, true);
    if (m.truePeak > ceilingDbtp) {
        // Loudness target and ceiling disagree: the ceiling wins.
        ceiling *= static_cast<float>(DbToGain(ceilingDbtp - m.truePeak));
        knee = ceiling * 0.6f;
        ApplyGainAndKnee(sound, out, gain, knee, ceiling);
        m = MeasureLoudness(out, true);
    }
    sound = std::move(out);
    return m;
}

}  // namespace kits
