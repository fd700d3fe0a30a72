#pragma once
// The mixer thread's side of the system: applies queued commands, renders the group tree
// block by block and publishes positions and the last processed command. Render runs on
// whichever thread drives the output (device callback, null thread, or the main thread
// with the manual driver); it never allocates, locks, logs or does I/O.

#include <atomic>
#include <cstdint>
#include <memory>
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
    uint64_t RenderedFrames() const { return _renderedFrames.load(std::memory_order_relaxed); }
    int MaxFrames() const { return _maxFrames; }

  private:
    void Drain(bool immediate);
    void Apply(const Command& c, bool immediate);
    void RenderGroup(GroupNode* g, double pitch, int frames);
    void LinkVoice(VoiceState& v, GroupNode* g);
    void UnlinkVoice(VoiceState& v);
    void EndVoice(VoiceState& v);
    void Attach(GroupNode* child, GroupNode* parent);
    void Detach(GroupNode* child);
    void EndStoppedVoices();
    void FadeOutCopy(const VoiceState& v);
    void Publish();
    VoiceState* Live(const Command& c);

    int _maxFrames;
    int _rate;
    size_t _slots;                    // voice slots the main thread hands out
    std::vector<VoiceState> _voices;  // the slots, then the fade-out copies
    std::unique_ptr<VoiceShared[]> _shared;
    SpscQueue<Command> _queue;
    GroupNode* _output = nullptr;
    OutputObserver _observer = nullptr;
    void* _observerUser = nullptr;
    uint64_t _lastSeq = 0;
    std::atomic<uint64_t> _processedSeq{0};
    std::atomic<uint64_t> _renderedFrames{0};
};

}  // namespace mixer
