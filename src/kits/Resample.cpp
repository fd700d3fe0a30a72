/*
 * Brings a stereo sound to an exact frame count: ResampleTo by rate conversion with soxr, which
 * moves the pitch along with the length, and StretchTo with Rubber Band, which keeps the pitch.
 * For a loop, Wrapped first surrounds the sound with its own audio, the library processes the
 * longer sound, and Middle cuts out the part behind the scaled lead-in. The libraries' edge
 * effects thus fall mostly into margins that are thrown away, and the loop's join is computed from
 * the audio that really surrounds it.
 */
#include "kits/Resample.h"

#include <rubberband/RubberBandStretcher.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kits {

namespace {

// The loop with `margin` frames of its own end before it and of its start after it.
Stereo Wrapped(const Stereo& in, size_t margin) {
    const size_t n = in.Frames();
    Stereo out(n + 2 * margin);
    for (size_t i = 0; i < out.Frames(); ++i) {
        // Adding n before subtracting keeps the unsigned index from going below zero. With n = 10
        // and margin = 3, i = 0 reads frame 7 and i = 3 reads frame 0. n must not be 0.
        const size_t src = (i + n - margin % n) % n;
        out.l[i] = in.l[src];
        out.r[i] = in.r[src];
    }
    return out;
}

Stereo Middle(const Stereo& in, size_t start, size_t frames) {
    Stereo out(frames);
    for (size_t i = 0; i < frames; ++i) {
        // Past the end the last frame is repeated, so a result slightly short still fills the
        // requested length. An empty input is not allowed, since Frames() - 1 would wrap around.
        const size_t src = std::min(start + i, in.Frames() - 1);
        out.l[i] = in.l[src];
        out.r[i] = in.r[src];
    }
    return out;
}

// Only the ratio of the two rates matters, so the callers pass frame counts. outCapacity must
// cover the whole result; the output is then cut to what was produced.
Stereo Soxr(const Stereo& in, double inRate, double outRate, size_t outCapacity) {
    // The _S formats are split: one pointer per channel, not interleaved.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    Stereo out(outCapacity);
    const float* inPtr[2] = {in.l.data(), in.r.data()};
    float* outPtr[2] = {out.l.data(), out.r.data()};
    size_t done = 0;
    const soxr_error_t err = soxr_oneshot(inRate, outRate, 2, inPtr, in.Frames(), nullptr, outPtr,
                                          outCapacity, &done, &io, &q, nullptr);
    if (err)
        throw std::runtime_error(std::string("soxr: ") + err);
    out.Resize(done);
    return out;
}

}  // namespace

Stereo ResampleTo(const Stereo& in, size_t outFrames, bool loop) {
    const size_t n = in.Frames();
    // The code below divides by n and takes remainders by it.
    if (n == 0 || outFrames == 0)
        return Stereo(outFrames);
    if (n == outFrames)
        return in;
    const double ratio = static_cast<double>(outFrames) / static_cast<double>(n);
    if (!loop) {
        // The 64 spare frames leave room for rounding, and Middle trims to the exact count.
        Stereo out =
            Soxr(in, static_cast<double>(n), static_cast<double>(outFrames), outFrames + 64);
        return Middle(out, 0, outFrames);
    }
    const size_t margin = std::min<size_t>(8192, n);
    const Stereo wrapped = Wrapped(in, margin);
    const auto capacity = static_cast<size_t>(std::ceil(wrapped.Frames() * ratio)) + 64;
    Stereo out = Soxr(wrapped, static_cast<double>(n), static_cast<double>(outFrames), capacity);
    // The lead-in has been scaled too. From 44100 to 48000 frames, the margin of 8192 becomes
    // 8916.46, so the cut starts at 8916, less than half a frame off.
    return Middle(out, static_cast<size_t>(std::llround(static_cast<double>(margin) * ratio)),
                  outFrames);
}

// The input is treated as a loop in any case, and equal lengths still pass through the stretcher.
Stereo StretchTo(const Stereo& in, size_t outFrames, int sampleRate) {
    const size_t n = in.Frames();
    if (n == 0 || outFrames == 0)
        return Stereo(outFrames);
    const double ratio = static_cast<double>(outFrames) / static_cast<double>(n);
    const size_t margin = std::min<size_t>(16384, n);
    const Stereo wrapped = Wrapped(in, margin);
    const size_t total = wrapped.Frames();

    using RB = RubberBand::RubberBandStretcher;
    // Offline: the whole loop is studied first, so the output length is exact.
    RB rb(static_cast<size_t>(sampleRate), 2,
          RB::OptionProcessOffline | RB::OptionEngineFiner | RB::OptionThreadingNever |
              RB::OptionChannelsTogether,
          ratio, 1.0);
    rb.setExpectedInputDuration(total);
    constexpr size_t kChunk = 4096;
    // Blocks given to process must not be longer than this.
    rb.setMaxProcessSize(kChunk);
    const float* inPtr[2];
    for (size_t at = 0; at < total; at += kChunk) {
        const size_t k = std::min(kChunk, total - at);
        inPtr[0] = wrapped.l.data() + at;
        inPtr[1] = wrapped.r.data() + at;
        // The last argument marks the final block: 10000 frames go in as 4096, 4096 and 1808, with
        // the flag set on the third. The study has to be complete before the first process call.
        rb.study(inPtr, k, at + k >= total);
    }
    Stereo out;
    out.l.reserve(static_cast<size_t>(std::ceil(total * ratio)) + kChunk);
    out.r.reserve(out.l.capacity());
    std::vector<float> scratchL(kChunk), scratchR(kChunk);
    float* outPtr[2] = {scratchL.data(), scratchR.data()};
    const auto drain = [&] {
        // available() is 0 when more input is needed and -1 once everything has been read; both
        // end the loop. A read is capped at kChunk, the size of the scratch buffers.
        for (int avail = rb.available(); avail > 0; avail = rb.available()) {
            const size_t got = rb.retrieve(outPtr, std::min(static_cast<size_t>(avail), kChunk));
            if (got == 0)
                break;
            out.l.insert(out.l.end(), scratchL.begin(), scratchL.begin() + got);
            out.r.insert(out.r.end(), scratchR.begin(), scratchR.begin() + got);
        }
    };
    for (size_t at = 0; at < total; at += kChunk) {
        const size_t k = std::min(kChunk, total - at);
        inPtr[0] = wrapped.l.data() + at;
        inPtr[1] = wrapped.r.data() + at;
        // The second pass feeds the same audio as the study, and draining after each block keeps
        // output from piling up in the stretcher.
        rb.process(inPtr, k, at + k >= total);
        drain();
    }
    drain();
    // Middle needs at least one frame to repeat.
    if (out.Frames() == 0)
        return Stereo(outFrames);
    return Middle(out, static_cast<size_t>(std::llround(static_cast<double>(margin) * ratio)),
                  outFrames);
}

}  // namespace kits
