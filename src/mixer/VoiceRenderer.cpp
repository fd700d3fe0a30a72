/*
 * Render advances a voice's fixed-point position through its sound and adds the result to the
 * output in stretches. Each pass of its loop settles where the gain ramp ends and whether the
 * position has left the data or the loop, then either gives a kernel as many frames as it can take
 * or computes a single edge frame with Weights and MapIndex. Position, gain, remaining ramp and
 * the beyondLoop flag are stored back in the VoiceState, so calls for one voice must follow output
 * order.
 */
#include "mixer/VoiceRenderer.h"

#include <algorithm>
#include <cstdint>

#include "mixer/SoundData.h"
#include "mixer/VoiceKernels.h"

namespace mixer {

namespace {

constexpr double kOne = 4294967296.0;  // 1.0 in 32.32
// Folded into the gain, so the kernels and the edge path can use raw sample values.
constexpr float kInt16Scale = 1.0f / 32768.0f;

inline float Frac(uint64_t pos) {
    return static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
}

// These are the same cubics the AVX2 kernels hold as coefficient tables. They have to agree, or
// the sound would change where a run meets an edge frame.
inline void Weights(float t, float w[4]) {
    const float t2 = t * t, t3 = t2 * t;
    w[0] = 0.5f * (-t3 + 2.0f * t2 - t);
    w[1] = 0.5f * (3.0f * t3 - 5.0f * t2 + 2.0f);
    w[2] = 0.5f * (-3.0f * t3 + 4.0f * t2 + t);
    w[3] = 0.5f * (t3 - t2);
}

// Source index for a neighbour outside the fast run: wrapped into the loop region of a
// looping voice, -1 (silence) outside the data otherwise.
inline int64_t MapIndex(int64_t idx, bool looping, int64_t lo, int64_t hi, int64_t loopStart,
                        int64_t last) {
    if (looping) {
        // Both ends are inclusive. With a loop of 100 to 199 the span is 100, so index 201 maps to
        // 101 and index 99 maps to 199.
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

uint64_t VoiceRenderer::Step(double ratio) {
    // The lower limit keeps the step at 2^20 or more, so the division by step in Render cannot be
    // by zero. A ratio of 1.5 gives 6442450944.
    ratio = std::clamp(ratio, 1.0 / 4096.0, 256.0);
    return static_cast<uint64_t>(ratio * kOne + 0.5);
}

bool VoiceRenderer::Render(VoiceState& v, float* out, int frames, double ratio) {
    const float target = (v.paused || v.stopping) ? 0.0f : v.volume;
    // A stopping voice that is already silent ends here at once, without a fade.
    if (v.gain == 0.0f && target == 0.0f) {
        v.rampLeft = 0;
        return !v.stopping;  // silent and held: the position stays
    }
    const SoundData& s = *v.sound;
    const int channels = s.channels;
    const int16_t* src = s.samples.data();
    const int64_t last = static_cast<int64_t>(s.frames) - 1;
    const uint64_t step = Step(ratio);
    const bool looping = v.looping;
    const int64_t loopStart = looping ? v.loopStart : 0;
    // The ramp runs over rampLeft frames when a change set it (ending inside this call, then
    // the gain holds, or running on into the next), else across this call; a stop always
    // fades within the call.
    const int ramp = (v.rampLeft > 0 && !v.stopping) ? v.rampLeft : frames;
    const int rampEnd = std::min(ramp, frames);
    float g = v.gain * kInt16Scale;
    float dg = (target - v.gain) * kInt16Scale / static_cast<float>(ramp);
    const VoiceKernels::Run kernel = channels == 2 ? VoiceKernels::Stereo() : VoiceKernels::Mono();
    uint64_t pos = v.position;
    bool ended = false;
    int done = 0;
    while (done < frames) {
        // Setting the target outright removes the rounding error the repeated additions of dg have
        // built up.
        if (done == rampEnd) {
            g = target * kInt16Scale;
            dg = 0.0f;
        }
        const int stop = done < rampEnd ? rampEnd : frames;  // where this run must end
        const int64_t hi = (!looping || v.beyondLoop) ? last : static_cast<int64_t>(v.loopEnd);
        const int64_t i = static_cast<int64_t>(pos >> 32);
        if (i > hi) {
            if (!looping) {
                ended = true;
                break;
            }
            // For a loop of 100 to 199, position 200.5 is 0.5 past the end and becomes 100.5. The
            // modulo covers a step longer than the loop. After a pass beyond the loop the result
            // may still lie past loopEnd, so the next iteration checks it again.
            const uint64_t span = static_cast<uint64_t>(hi + 1 - loopStart) << 32;
            const uint64_t over = (pos - (static_cast<uint64_t>(hi + 1) << 32)) % span;
            pos = (static_cast<uint64_t>(loopStart) << 32) + over;
            v.beyondLoop = false;
            continue;
        }
        const int64_t lo = (looping && i >= loopStart) ? loopStart : 0;
        if (i - 1 >= lo && i + 2 <= hi) {
            // The last neighbour is i + 2, so a run must stay below hi - 1. With hi = 199,
            // position 196.5 and a step of 1.0, the rounded-up division gives 2 frames, at 196.5
            // and 197.5.
            const uint64_t limit = static_cast<uint64_t>(hi - 1) << 32;
            const uint64_t run = (limit - pos + step - 1) / step;
            // Capping at stop makes the run end exactly where the ramp does, and also keeps the
            // count within an int.
            const int n =
                static_cast<int>(std::min<uint64_t>(run, static_cast<uint64_t>(stop - done)));
            kernel(out + 2 * done, n, src, pos, step, g, dg);
            done += n;
            continue;
        }
        // Edge frame: neighbours wrap into the loop or read as silence.
        float w[4];
        Weights(Frac(pos), w);
        // The gain steps before use, as in the kernels, so the ramp stays even across both paths.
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
    if (ramp > frames) {
        // With 300 ramp frames and a call of 256, the gain has gone 256/300 of the way and 44
        // frames remain for the next call.
        v.gain = ended ? 0.0f : v.gain + (target - v.gain) * static_cast<float>(frames) / ramp;
        v.rampLeft = ramp - frames;
    } else {
        v.gain = ended ? 0.0f : target;
        v.rampLeft = 0;
    }
    if (ended)
        return false;
    // A stop's ramp always spans just this call, so its fade is complete by now.
    return !(v.stopping && target == 0.0f);
}

}  // namespace mixer
