#pragma once
// The mixer thread's side of the system: applies queued commands, renders the group tree
// block by block and publishes positions and the last processed command. Render runs on
// whichever thread drives the output (device callback, null thread, or the main thread
// with the manual driver); it never allocates, locks, logs or does I/O.

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "mixer/Command.h"
#include "mixer/SpscQueue.h"
#include "mixer/VoiceState.h"

namespace mixer {

class Mixer {
  public:
    Mixer(int maxVoices, int maxFrames, int sampleRate);

    SpscQueue<Command>& Queue() { return _queue; }
    const VoiceShared& Shared(uint32_t slot) const { return _shared[slot]; }

    // Main thread, while no driver renders.
    void SetSampleRate(int rate) { _rate = rate; }
    void SetOutputDirect(GroupNode* output) { _output = output; }
    // Applies pending commands without rendering (stops end at once).
    void DrainWithoutRendering();

    // Render thread: commands, then frames in blocks of at most maxFrames. out may be null.
    void Render(float* out, int frames);

    uint64_t ProcessedSeq() const { return _processedSeq.load(std::memory_order_acquire); }

    // Main thread: calls read(processedSeq) so that every voice position it reads through
    // Shared() (with acquire loads) comes from one and the same publication, the one after
    // a block (a seqlock: read runs again if the mixer published meanwhile; the mixer never
    // waits for it). The positions are stored with release and loaded with acquire, so a
    // position of a later publication makes the second look at the counter see it moved.
    template <class Read>
    void ReadPublished(Read&& read) const {
        for (int attempt = 1;; ++attempt) {
            const uint64_t before = _published.load(std::memory_order_acquire);
            if ((before & 1u) == 0) {
                read(_processedSeq.load(std::memory_order_acquire));
                if (_published.load(std::memory_order_acquire) == before)
                    return;
            }
            if (attempt % 64 == 0)
                std::this_thread::yield();  // the mixer thread was interrupted mid-publish
        }
    }
    uint64_t RenderedFrames() const { return _renderedFrames.load(std::memory_order_relaxed); }
    // Calls of Render so far, and the longest one (steady-clock nanoseconds): what a soak
    // reports as its block count and its worst block time.
    uint64_t RenderCalls() const { return _renderCalls.load(std::memory_order_relaxed); }
    int64_t WorstRenderNs() const { return _worstRenderNs.load(std::memory_order_relaxed); }
    // Render thread: the driver's estimate of when the first frame of the block it is about
    // to render leaves the output, in steady-clock nanoseconds (0: no device, manual).
    // Output observers read it to place what they see in time.
    void SetBlockOutputTime(int64_t steadyNs) {
        _blockOutputNs.store(steadyNs, std::memory_order_relaxed);
    }
    int64_t BlockOutputTime() const { return _blockOutputNs.load(std::memory_order_relaxed); }
    // When the frame at the published positions leaves the output: the end of the block
    // they were published after (steady-clock nanoseconds; 0 without a device). Read it
    // inside ReadPublished to have it with the same block's positions.
    int64_t PublishedOutputTime() const {
        return _publishedOutputNs.load(std::memory_order_acquire);
    }
    int MaxFrames() const { return _maxFrames; }
    // Scheduled commands applied at once because the store of waiting ones was full.
    uint64_t ScheduleOverflows() const { return _overflows.load(std::memory_order_relaxed); }

  private:
    // A scheduled command waiting for its reference voice to reach its frame.
    struct Pending {
        Command command;
        int64_t frames = 0;  // until it applies, as of the last look
        bool due = false;    // applies at the end of the segment being rendered
    };
    static constexpr int64_t kNever = INT64_MAX;

    void Drain(bool immediate);
    void Receive(const Command& c, bool immediate);
    // Drops the waiting commands that c replaces (same kind, same voice, unit or group).
    void Supersede(const Command& c);
    void DropPending(bool (*match)(const Command&, const void*), const void* what);
    // Output frames until c's reference reaches c.at: 0 for at once, kNever while the
    // reference does not advance. arriving: also at once when it passed c.at by at most
    // c.late.
    int64_t FramesUntil(const Command& c, bool arriving) const;
    // Marks the waiting commands due within limit frames (the earliest of them); returns
    // the frames until they apply, limit when none is due.
    int MarkDue(int limit);
    void ApplyDue();
    void RenderSegment(float* out, int frames);
    void Apply(const Command& c, bool immediate);
    void RenderGroup(GroupNode* g, double pitch, int frames);
    void LinkVoice(VoiceState& v, GroupNode* g);
    void UnlinkVoice(VoiceState& v);
    void EndVoice(VoiceState& v);
    void Attach(GroupNode* child, GroupNode* parent);
    void Detach(GroupNode* child);
    void AddSide(GroupNode* g);
    void RemoveSide(GroupNode* g);
    void EndStoppedVoices();
    void FadeOutCopy(const VoiceState& v);
    void Publish(int64_t outputNs);
    VoiceState* Live(const Command& c);

    int _maxFrames;
    int _rate;
    size_t _slots;                    // voice slots the main thread hands out
    std::vector<VoiceState> _voices;  // the slots, then the fade-out copies
    std::unique_ptr<VoiceShared[]> _shared;
    SpscQueue<Command> _queue;
    GroupNode* _output = nullptr;
    GroupNode* _firstSide = nullptr;
    std::vector<float> _sum;  // output plus side outputs, maxFrames interleaved stereo
    OutputObserver _observer = nullptr;
    void* _observerUser = nullptr;
    std::vector<Pending> _pending;  // kMaxScheduled, made with the mixer
    int _pendingCount = 0;
    int _rampFrames = 0;  // the block a change applied now ramps across
    std::atomic<uint64_t> _overflows{0};
    uint64_t _lastSeq = 0;
    std::atomic<uint64_t> _processedSeq{0};
    std::atomic<uint64_t> _published{0};  // odd while Publish writes
    std::atomic<uint64_t> _renderedFrames{0};
    std::atomic<uint64_t> _renderCalls{0};
    std::atomic<int64_t> _worstRenderNs{0};
    std::atomic<int64_t> _blockOutputNs{0};
    std::atomic<int64_t> _publishedOutputNs{0};
};

}  // namespace mixer
