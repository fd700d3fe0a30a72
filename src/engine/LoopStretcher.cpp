#include "engine/LoopStretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "core/WorkerPool.h"

namespace engine {

namespace {

// Input frames on each side of the loop, taken from the loop itself (its tail before it, its
// head after it): the stretcher sees the loop as it plays, round and round, so its first and
// last frames are stretched with the right neighbours. Several analysis windows long.
constexpr size_t kMargin = 16384;
// The wrap's crossfade, in output frames (about 23 ms at 44.1 kHz).
constexpr size_t kCrossfade = 1024;
// Input frames per study/process call: the granularity of progress and cancellation.
constexpr size_t kChunk = 8192;

// Set before a batch starts, read by its jobs: a job copies it when it is submitted.
LoopStretcher::StretchFunction& CurrentStretch() {
    static LoopStretcher::StretchFunction fn;
    return fn;
}

}  // namespace

void LoopStretcher::SetStretchFunction(StretchFunction fn) {
    CurrentStretch() = std::move(fn);
}

double LoopStretcher::BarFrames(int bpm, int sampleRate) {
    return bpm > 0 ? 240.0 * static_cast<double>(sampleRate) / static_cast<double>(bpm) : 0.0;
}

uint32_t LoopStretcher::NewBarFrames(double oldBarFrames, int32_t tempoPercent) {
    if (tempoPercent <= 0)
        return 0;
    return static_cast<uint32_t>(std::llround(oldBarFrames * 100.0 / tempoPercent));
}

uint32_t LoopStretcher::NewBarFramesAt(double oldBarFrames, int32_t tempoHundredths) {
    if (tempoHundredths % 100 == 0)
        return NewBarFrames(oldBarFrames, tempoHundredths / 100);
    if (tempoHundredths <= 0)
        return 0;
    return static_cast<uint32_t>(std::llround(oldBarFrames * 10000.0 / tempoHundredths));
}

uint32_t LoopStretcher::BarsOf(size_t frames, double oldBarFrames) {
    if (oldBarFrames <= 0.0)
        return 1;
    const auto bars = std::llround(static_cast<double>(frames) / oldBarFrames);
    return static_cast<uint32_t>(std::max<long long>(1, bars));
}

std::vector<int16_t> LoopStretcher::Stretch(const int16_t* interleaved, size_t frames, int channels,
                                            int sampleRate, size_t outFrames,
                                            const std::atomic<bool>* cancel,
                                            std::atomic<uint64_t>* done) {
    if (!interleaved || frames == 0 || outFrames == 0)
        throw std::runtime_error("nothing to stretch");
    if (channels < 1 || channels > 2)
        throw std::runtime_error("cannot stretch " + std::to_string(channels) + " channels");
    if (sampleRate < 8000 || sampleRate > 192000)
        throw std::runtime_error("cannot stretch at " + std::to_string(sampleRate) + " Hz");
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    const auto ch = static_cast<size_t>(channels);
    const double ratio = static_cast<double>(outFrames) / static_cast<double>(frames);
    const size_t inTotal = frames + 2 * kMargin;

    // The loop as it plays, with a margin of itself on each side, planar float.
    std::vector<std::vector<float>> in(ch, std::vector<float>(inTotal));
    for (size_t i = 0; i < inTotal; ++i) {
        const size_t src = (i + frames - kMargin % frames) % frames;
        for (size_t c = 0; c < ch; ++c)
            in[c][i] = static_cast<float>(interleaved[src * ch + c]) / 32768.0f;
    }

    using RB = RubberBand::RubberBandStretcher;
    // Offline: the whole loop is studied first, so the stretch profile and the output length
    // are exact. The R3 engine with its short window: a kit's loops are about five minutes of
    // audio, which the standard window stretches 3.5 times slower (docs/engine.md, "Tempo").
    // Threading never: the worker pool decides how many loops run at once.
    RB rb(static_cast<size_t>(sampleRate), ch,
          RB::OptionProcessOffline | RB::OptionEngineFiner | RB::OptionWindowShort |
              RB::OptionThreadingNever | RB::OptionChannelsTogether,
          ratio, 1.0);
    rb.setExpectedInputDuration(inTotal);
    rb.setMaxProcessSize(kChunk);

    std::vector<const float*> inPtr(ch);
    for (size_t at = 0; at < inTotal; at += kChunk) {
        if (cancelled())
            return {};
        const size_t n = std::min(kChunk, inTotal - at);
        for (size_t c = 0; c < ch; ++c)
            inPtr[c] = in[c].data() + at;
        rb.study(inPtr.data(), n, at + n >= inTotal);
        if (done)
            done->fetch_add(n * frames / inTotal, std::memory_order_relaxed);
    }

    const size_t expectedOut = static_cast<size_t>(std::ceil(static_cast<double>(inTotal) * ratio));
    std::vector<std::vector<float>> out(ch);
    for (auto& o : out)
        o.reserve(expectedOut + kChunk);
    std::vector<float> scratch(ch * kChunk);
    std::vector<float*> outPtr(ch);
    const auto drain = [&] {
        for (int avail = rb.available(); avail > 0; avail = rb.available()) {
            const size_t n = std::min(static_cast<size_t>(avail), kChunk);
            for (size_t c = 0; c < ch; ++c)
                outPtr[c] = scratch.data() + c * kChunk;
            const size_t got = rb.retrieve(outPtr.data(), n);
            for (size_t c = 0; c < ch; ++c)
                out[c].insert(out[c].end(), outPtr[c], outPtr[c] + got);
            if (got == 0)
                break;
        }
    };
    for (size_t at = 0; at < inTotal; at += kChunk) {
        if (cancelled())
            return {};
        const size_t n = std::min(kChunk, inTotal - at);
        for (size_t c = 0; c < ch; ++c)
            inPtr[c] = in[c].data() + at;
        rb.process(inPtr.data(), n, at + n >= inTotal);
        drain();
        if (done)
            done->fetch_add(n * frames / inTotal, std::memory_order_relaxed);
    }
    drain();

    // The loop's own stretch starts where its first frame went; what follows its end is
    // the stretch of its head again, which the first frames fade in from.
    const auto offset = static_cast<size_t>(std::llround(static_cast<double>(kMargin) * ratio));
    const size_t fade = std::min(kCrossfade, outFrames / 2);
    if (out[0].size() < offset + outFrames + fade)
        throw std::runtime_error("the stretcher gave " + std::to_string(out[0].size()) +
                                 " frames, fewer than the " +
                                 std::to_string(offset + outFrames + fade) + " needed");
    std::vector<int16_t> result(outFrames * ch);
    for (size_t i = 0; i < outFrames; ++i) {
        for (size_t c = 0; c < ch; ++c) {
            float v = out[c][offset + i];
            if (i < fade) {
                const float w = (static_cast<float>(i) + 0.5f) / static_cast<float>(fade);
                v = w * v + (1.0f - w) * out[c][offset + outFrames + i];
            }
            const float s = std::clamp(std::round(v * 32768.0f), -32768.0f, 32767.0f);
            result[i * ch + c] = static_cast<int16_t>(s);
        }
    }
    return result;
}

std::shared_ptr<LoopStretcher::Batch> LoopStretcher::Batch::Start(std::vector<Loop> loops) {
    auto batch = std::make_shared<Batch>();
    batch->_loops = std::move(loops);
    const size_t n = batch->_loops.size();
    batch->_results.resize(n);
    batch->_errors.resize(n);
    for (const Loop& l : batch->_loops)
        batch->_total += 2 * static_cast<uint64_t>(l.pcm.frames);
    if (n == 0)
        return batch;
    StretchFunction fn = CurrentStretch() ? CurrentStretch() : StretchFunction(&Stretch);
    for (size_t i = 0; i < n; ++i)
        core::WorkerPool::Instance().Submit([batch, i, fn] { batch->Run(i, fn); });
    return batch;
}

void LoopStretcher::Batch::Run(size_t index, const StretchFunction& stretch) {
    Loop& l = _loops[index];
    try {
        if (!Cancelled())
            _results[index] = stretch(l.pcm.samples.get(), l.pcm.frames, l.pcm.channels,
                                      l.pcm.sampleRate, l.outFrames, &_cancel, &_done);
    } catch (const std::exception& e) {
        _errors[index] = "sound " + std::to_string(l.id) + ": " + e.what();
    }
    // The job that ends last gathers the errors before it publishes the end.
    if (_finished.fetch_add(1, std::memory_order_acq_rel) + 1 == _loops.size()) {
        for (const std::string& e : _errors)
            if (!e.empty() && _error.empty())
                _error = e;
        _finished.fetch_add(1, std::memory_order_release);
    }
}

double LoopStretcher::Batch::Progress() const {
    if (_total == 0)
        return 1.0;
    return std::min(1.0, static_cast<double>(_done.load(std::memory_order_relaxed)) /
                             static_cast<double>(_total));
}

bool LoopStretcher::Batch::Finished() const {
    return _loops.empty() || _finished.load(std::memory_order_acquire) == _loops.size() + 1;
}

}  // namespace engine
