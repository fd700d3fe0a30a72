#include "OutputCapture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "mixer/System.h"

namespace synctest {

namespace {
// About 20 s of mono at 48 kHz, and more pieces than that has blocks: a main thread held
// up for seconds loses nothing.
constexpr size_t kSampleRing = size_t{1} << 20;
constexpr size_t kMarkRing = size_t{1} << 14;
}  // namespace

OutputCapture::OutputCapture(mixer::System& system)
    : _system(system),
      _rate(system.Settings().sampleRate),
      _samples(kSampleRing),
      _marks(kMarkRing),
      _chunk(8192),
      _detector(system.Settings().sampleRate) {
    // Handed to the mixer with the frame's other calls, at the next Update.
    _system.SetOutputObserver(&Observe, this);
}

OutputCapture::~OutputCapture() {
    _system.SetOutputObserver(nullptr, nullptr);
    _system.Update();
    // The observer is dropped at the start of the mixer's next block: two blocks later
    // it is no longer called. (A stopped system calls nothing.)
    const uint64_t from = _system.RenderCalls();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (_system.IsRunning() && _system.RenderCalls() < from + 2 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void OutputCapture::Observe(void* user, const float* interleaved, int frames, int channels) {
    static_cast<OutputCapture*>(user)->Push(interleaved, frames, channels);
}

void OutputCapture::Push(const float* interleaved, int frames, int channels) {
    // A block reaches the observer in pieces (split where scheduled changes apply); the
    // block's stamp is its first frame's, so each piece is placed by its offset in it.
    const int64_t blockNs = _system.BlockOutputTime();
    if (blockNs != _blockNs) {
        _blockNs = blockNs;
        _offsetInBlock = 0;
    }
    const int64_t ns = blockNs + static_cast<int64_t>(_offsetInBlock) * 1000000000 / _rate;
    _offsetInBlock += frames;

    const uint64_t head = _sampleHead.load(std::memory_order_relaxed);
    const uint64_t markHead = _markHead.load(std::memory_order_relaxed);
    if (kSampleRing - (head - _sampleTail.load(std::memory_order_acquire)) <
            static_cast<size_t>(frames) ||
        kMarkRing - (markHead - _markTail.load(std::memory_order_acquire)) < 1) {
        _dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The mark before its samples: a reader that sees the samples sees their mark.
    _marks[markHead & (kMarkRing - 1)] = {head, ns};
    _markHead.store(markHead + 1, std::memory_order_release);
    for (int f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += interleaved[static_cast<size_t>(f) * channels + c];
        _samples[(head + f) & (kSampleRing - 1)] = sum / static_cast<float>(channels);
    }
    _sampleHead.store(head + static_cast<uint64_t>(frames), std::memory_order_release);
}

int64_t OutputCapture::TimeOf(double frame) const {
    // The last piece that starts at or before the frame.
    const Mark* mark = nullptr;
    for (const Mark& m : _recentMarks)
        if (static_cast<double>(m.frame) <= frame)
            mark = &m;
    if (!mark)
        return 0;
    return mark->ns + std::llround((frame - static_cast<double>(mark->frame)) * 1e9 / _rate);
}

std::vector<HeardClick> OutputCapture::Drain() {
    std::vector<HeardClick> heard;
    const uint64_t head = _sampleHead.load(std::memory_order_acquire);
    const uint64_t markHead = _markHead.load(std::memory_order_acquire);
    for (uint64_t m = _markTail.load(std::memory_order_relaxed); m < markHead; ++m)
        _recentMarks.push_back(_marks[m & (kMarkRing - 1)]);
    _markTail.store(markHead, std::memory_order_release);

    uint64_t tail = _sampleTail.load(std::memory_order_relaxed);
    while (tail < head) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(head - tail, _chunk.size()));
        for (size_t i = 0; i < n; ++i)
            _chunk[i] = _samples[(tail + i) & (kSampleRing - 1)];
        tail += n;
        _sampleTail.store(tail, std::memory_order_release);
        _onsets.clear();
        _detector.Feed(_chunk.data(), n, &_onsets);
        _framesRead += n;
        for (const ClickOnset& o : _onsets)
            heard.push_back({o.accent, TimeOf(o.frame)});
    }
    // Keep the marks of the last second: a click is reported a few ms after its onset.
    while (_recentMarks.size() > 1 &&
           _recentMarks[1].frame + static_cast<uint64_t>(_rate) < _framesRead)
        _recentMarks.pop_front();
    return heard;
}

}  // namespace synctest
