/*
 * Turns queued commands into changes of the group tree and renders that tree to stereo. Each
 * Render drains the queue, holds back commands tied to a playback position, and cuts the block
 * into segments so they apply between frames. Groups, voices and side outputs are intrusive linked
 * lists, so a node must be unlinked before it is linked elsewhere. Voices share one array, real
 * slots first and fade copies behind, and a command names one by slot and generation. Positions
 * and progress leave through atomics in Publish.
 */
#include "mixer/Mixer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "mixer/Dsp.h"
#include "mixer/GroupNode.h"
#include "mixer/Schedule.h"
#include "mixer/SoundData.h"
#include "mixer/VoiceRenderer.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace mixer {

namespace {

constexpr size_t kQueueCapacity = 16384;
// Extra voice states after the real slots: a stolen voice is copied there and fades out
// over one block instead of being cut off.
constexpr int kFadeSlots = 16;

// Flushes denormals to zero (FTZ + DAZ) while the mixer renders; restores the caller's
// mode afterwards, since the manual driver renders on the main thread.
class DenormalGuard {
  public:
    DenormalGuard() {
#if defined(__SSE__)
        _saved = _mm_getcsr();
        // 0x8000 flushes denormal results and 0x0040 reads denormal inputs as zero; or-ing them in
        // keeps the caller's rounding mode and exception masks.
        _mm_setcsr(_saved | 0x8040u);
#endif
    }
    ~DenormalGuard() {
#if defined(__SSE__)
        _mm_setcsr(_saved);
#endif
    }
    // A copy would write the saved mode back a second time, possibly in the middle of rendering.
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

  private:
    unsigned _saved = 0;
};

}  // namespace

// Buffers get their full size here so rendering need not grow them. _voices must not be
// reallocated: the lists hold pointers into it, and EndVoice derives a slot number from an
// element's address.
Mixer::Mixer(int maxVoices, int maxFrames, int sampleRate)
    : _maxFrames(maxFrames),
      _rate(sampleRate),
      _slots(static_cast<size_t>(maxVoices)),
      _voices(static_cast<size_t>(maxVoices + kFadeSlots)),
      _shared(new VoiceShared[static_cast<size_t>(maxVoices + kFadeSlots)]),
      _queue(kQueueCapacity),
      _sum(static_cast<size_t>(maxFrames) * 2, 0.0f),
      _pending(static_cast<size_t>(kMaxScheduled)),
      _rampFrames(maxFrames) {}

// Finds the voice a command means, or null if it has ended or its slot was reused: a command for
// generation 4 is dropped once the slot holds 5. Fade copies lie beyond _slots and cannot be
// addressed.
VoiceState* Mixer::Live(const Command& c) {
    if (c.slot >= _slots)
        return nullptr;
    VoiceState& v = _voices[c.slot];
    return (v.active && v.generation == c.generation) ? &v : nullptr;
}

// Pushes the voice at the head, so the newest renders first. It must not be in a list already,
// since its old links are overwritten.
void Mixer::LinkVoice(VoiceState& v, GroupNode* g) {
    v.group = g;
    v.prev = nullptr;
    v.next = g->firstVoice;
    if (g->firstVoice)
        g->firstVoice->prev = &v;
    g->firstVoice = &v;
}

// The null group marks an unlinked voice, which makes a second call harmless.
void Mixer::UnlinkVoice(VoiceState& v) {
    if (!v.group)
        return;
    if (v.prev)
        v.prev->next = v.next;
    else
        v.group->firstVoice = v.next;
    if (v.next)
        v.next->prev = v.prev;
    v.prev = v.next = nullptr;
    v.group = nullptr;
}

void Mixer::EndVoice(VoiceState& v) {
    UnlinkVoice(v);
    v.active = false;
    v.sound = nullptr;
    const size_t slot = static_cast<size_t>(&v - _voices.data());
    // Stored last with release order, so a reader that acquires this generation also sees the
    // voice's sound dropped. A fade copy has its own entry and does not report for the slot it
    // came from.
    _shared[slot].endedGeneration.store(v.generation, std::memory_order_release);
}

void Mixer::FadeOutCopy(const VoiceState& v) {
    // Nothing to fade if the voice is already fading, belongs to no group, or is silent and due to
    // stay so.
    if (v.stopping || !v.group || (v.gain == 0.0f && (v.paused || v.volume == 0.0f)))
        return;
    for (size_t i = _slots; i < _voices.size(); ++i) {
        VoiceState& fade = _voices[i];
        if (fade.active)
            continue;
        fade = v;
        // The copy brought the original's links along; they must go before LinkVoice, or two
        // voices would claim the same neighbours. With no free fade slot the function falls
        // through and the voice is simply cut.
        fade.prev = fade.next = nullptr;
        fade.group = nullptr;
        fade.stopping = true;
        LinkVoice(fade, v.group);
        return;
    }
}

void Mixer::Detach(GroupNode* child) {
    GroupNode* p = child->parent;
    if (!p)
        return;
    if (child->prevSibling)
        child->prevSibling->nextSibling = child->nextSibling;
    else
        p->firstChild = child->nextSibling;
    if (child->nextSibling)
        child->nextSibling->prevSibling = child->prevSibling;
    child->parent = child->prevSibling = child->nextSibling = nullptr;
}

// The child must be detached first, because its old parent and siblings are not updated here.
void Mixer::Attach(GroupNode* child, GroupNode* parent) {
    // Appended, so siblings render in the order they were added.
    child->parent = parent;
    child->nextSibling = nullptr;
    GroupNode* last = parent->firstChild;
    while (last && last->nextSibling)
        last = last->nextSibling;
    child->prevSibling = last;
    if (last)
        last->nextSibling = child;
    else
        parent->firstChild = child;
}

void Mixer::AddSide(GroupNode* g) {
    if (g->side)
        return;
    // Appended, so side outputs render in the order they were made.
    g->side = true;
    g->nextSide = nullptr;
    GroupNode* last = _firstSide;
    while (last && last->nextSide)
        last = last->nextSide;
    g->prevSide = last;
    if (last)
        last->nextSide = g;
    else
        _firstSide = g;
}

void Mixer::RemoveSide(GroupNode* g) {
    if (!g->side)
        return;
    if (g->prevSide)
        g->prevSide->nextSide = g->nextSide;
    else
        _firstSide = g->nextSide;
    if (g->nextSide)
        g->nextSide->prevSide = g->prevSide;
    g->side = false;
    g->nextSide = g->prevSide = nullptr;
}

// Carries out one command. immediate is set when no rendering follows: pausing then sets the gain
// directly and a stop ends the voice at once, as no block will come to ramp them.
void Mixer::Apply(const Command& c, bool immediate) {
    switch (c.type) {
        case CommandType::VoicePlay: {
            if (c.slot >= _slots)
                return;
            VoiceState& v = _voices[c.slot];
            // The fade copy needs the old group and gain, so it is taken before the unlink, and
            // both come before the fields are overwritten.
            if (v.active) {  // a stolen slot
                if (!immediate)
                    FadeOutCopy(v);
                UnlinkVoice(v);
            }
            v.generation = c.generation;
            v.sound = c.sound;
            v.looping = c.flag2;
            v.loopStart = 0;
            v.loopEnd = c.b;
            v.position = 0;
            v.beyondLoop = false;
            v.paused = c.flag;
            v.stopping = false;
            v.volume = c.value;
            // A voice that starts unpaused begins at full volume, leaving its attack intact; a
            // paused one begins at zero and rises when resumed.
            v.gain = c.flag ? 0.0f : c.value;
            v.rampLeft = 0;
            v.active = true;
            LinkVoice(v, c.group);
            return;
        }
        case CommandType::VoiceVolume:
            if (VoiceState* v = Live(c)) {
                v->volume = c.value;
                // The gain itself is left for the renderer to move over this many frames.
                v->rampLeft = _rampFrames;
            }
            return;
        case CommandType::VoicePaused:
            if (VoiceState* v = Live(c)) {
                v->paused = c.flag;
                v->rampLeft = _rampFrames;
                if (immediate)
                    v->gain = c.flag ? 0.0f : v->volume;
            }
            return;
        case CommandType::VoicePosition:
            if (VoiceState* v = Live(c)) {
                // Positions are 32.32 fixed point, so frame 100 is 100 << 32; widening first keeps
                // the shift from losing the frame number.
                v->position = static_cast<uint64_t>(c.a) << 32;
                // Marks a seek past the loop's end: the voice plays to the end of the sound before
                // it wraps to the loop start.
                v->beyondLoop = v->looping && c.a > v->loopEnd;
            }
            return;
        case CommandType::VoiceLoop:
            if (VoiceState* v = Live(c)) {
                v->loopStart = c.a;
                v->loopEnd = c.b;
                // Moving the loop can leave the current position behind its new end, which is the
                // same case as a seek past it.
                v->beyondLoop = v->looping && (v->position >> 32) > c.b;
            }
            return;
        case CommandType::VoiceStop:
            if (VoiceState* v = Live(c)) {
                v->stopping = true;
                if (immediate)
                    EndVoice(*v);
            }
            return;
        case CommandType::GroupAttach:
            Detach(c.group);
            // Without a new parent the group stays a root.
            if (c.group2)
                Attach(c.group, c.group2);
            return;
        case CommandType::GroupRemove: {
            GroupNode* g = c.group;
            Detach(g);
            // EndVoice and Detach each take the head off its list, so both loops run until the
            // lists are empty. Children still here become roots.
            while (g->firstVoice)
                EndVoice(*g->firstVoice);
            while (g->firstChild)
                Detach(g->firstChild);
            RemoveSide(g);
            if (_output == g)
                _output = nullptr;
            // The main thread frees the node afterwards, so no waiting command may keep a pointer
            // to it.
            DropPending([](const Command& p,
                           const void* what) { return p.group == what || p.group2 == what; },
                        g);
            return;
        }
        case CommandType::GroupPitch:
            c.group->pitch = c.value;
            return;
        case CommandType::SetOutput:
            _output = c.group;
            return;
        case CommandType::SideOutputAdd:
            Detach(c.group);
            AddSide(c.group);
            return;
        case CommandType::ChainInsert: {
            GroupNode* g = c.group;
            if (g->numUnits >= GroupNode::kMaxUnits)
                return;
            // An index beyond the end appends: 99 in a chain of 3 becomes 3, the place furthest
            // from the output.
            const int pos = std::clamp(c.index, 0, g->numUnits);
            // Shifts from the end downwards so no unit is overwritten before it has moved.
            for (int i = g->numUnits; i > pos; --i)
                g->chain[i] = g->chain[i - 1];
            g->chain[pos] = c.dsp;
            ++g->numUnits;
            return;
        }
        case CommandType::ChainRemove: {
            GroupNode* g = c.group;
            int out = 0;
            // Closes the gap in place and keeps the order; a unit that is not in the chain leaves
            // it unchanged.
            for (int i = 0; i < g->numUnits; ++i)
                if (g->chain[i] != c.dsp)
                    g->chain[out++] = g->chain[i];
            for (int i = out; i < g->numUnits; ++i)
                g->chain[i] = nullptr;
            g->numUnits = out;
            return;
        }
        case CommandType::UnitParam:
            c.dsp->SetParameter(c.index, c.value);
            return;
        case CommandType::UnitBypass:
            c.dsp->SetBypass(c.flag);
            return;
        case CommandType::UnitReset:
            c.dsp->Reset();
            return;
        case CommandType::UnitMetering:
            c.dsp->SetMetering(c.flag, c.flag2);
            return;
        case CommandType::SetObserver:
            _observer = c.observer;
            _observerUser = c.user;
            return;
        case CommandType::Unschedule:
            DropPending([](const Command& p, const void* what) { return p.dsp == what; }, c.dsp);
            return;
    }
}

void Mixer::Drain(bool immediate) {
    Command c;
    while (_queue.Pop(&c)) {
        Receive(c, immediate);
        // Counts received commands, including those still waiting for their position, so a
        // published sequence number does not prove that a scheduled command has taken effect.
        _lastSeq = c.seq;
    }
}

// Clears older waiting commands that this one replaces, even if it applies at once; otherwise an
// old volume could come due later and undo the new one.
void Mixer::Receive(const Command& c, bool immediate) {
    if (_pendingCount > 0)
        Supersede(c);
    if (!c.scheduled || FramesUntil(c, true) == 0) {
        Apply(c, immediate);
        return;
    }
    // With no room to wait, the command applies early rather than being lost, and the overflow is
    // counted.
    if (_pendingCount == static_cast<int>(_pending.size())) {
        _overflows.store(_overflows.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        Apply(c, immediate);
        return;
    }
    Pending& p = _pending[static_cast<size_t>(_pendingCount++)];
    p.command = c;
    p.frames = 0;
    p.due = false;
}

namespace {

// Same type and same target count as a replacement; a unit parameter must also match in index.
// Structural changes such as chain inserts build on one another and are never replaced.
bool Replaces(const Command& later, const Command& earlier) {
    if (later.type != earlier.type)
        return false;
    switch (later.type) {
        case CommandType::VoicePlay:
        case CommandType::VoiceVolume:
        case CommandType::VoicePaused:
        case CommandType::VoicePosition:
        case CommandType::VoiceLoop:
        case CommandType::VoiceStop:
            return later.slot == earlier.slot && later.generation == earlier.generation;
        case CommandType::UnitParam:
            return later.dsp == earlier.dsp && later.index == earlier.index;
        case CommandType::UnitBypass:
        case CommandType::UnitReset:
        case CommandType::UnitMetering:
            return later.dsp == earlier.dsp;
        case CommandType::GroupAttach:
        case CommandType::GroupPitch:
            return later.group == earlier.group;
        default:
            return false;
    }
}

}  // namespace

// Compacts the list in place, preserving arrival order, which ApplyDue relies on for commands due
// at the same frame.
void Mixer::Supersede(const Command& c) {
    int out = 0;
    for (int i = 0; i < _pendingCount; ++i)
        if (!Replaces(c, _pending[static_cast<size_t>(i)].command))
            _pending[static_cast<size_t>(out++)] = _pending[static_cast<size_t>(i)];
    _pendingCount = out;
}

void Mixer::DropPending(bool (*match)(const Command&, const void*), const void* what) {
    int out = 0;
    for (int i = 0; i < _pendingCount; ++i)
        if (!match(_pending[static_cast<size_t>(i)].command, what))
            _pending[static_cast<size_t>(out++)] = _pending[static_cast<size_t>(i)];
    _pendingCount = out;
}

// Returns the output frames until the reference voice reaches the command's position. 0 means
// apply now, which also covers references that have ended or can never get there, so a command
// does not wait for them forever; kNever means the reference is standing still. arriving is true
// just for the first check of a new command.
int64_t Mixer::FramesUntil(const Command& c, bool arriving) const {
    if (c.refSlot >= _slots)
        return 0;
    const VoiceState& r = _voices[c.refSlot];
    if (!r.active || r.generation != c.refGeneration || r.stopping || !r.sound || !r.group)
        return 0;
    constexpr uint64_t kFrame = uint64_t{1} << 32;
    const uint64_t target = static_cast<uint64_t>(c.at) * kFrame;
    const uint64_t pos = r.position;
    // How far the reference still has to go, in 32.32 frames of its sound.
    uint64_t distance = 0;
    if (!r.looping) {
        if (target < pos)
            return 0;  // a one-shot past it never comes back
        distance = target - pos;
    } else {
        const uint64_t start = static_cast<uint64_t>(r.loopStart) * kFrame;
        // loopEnd is inclusive, so a loop from 0 to 99 spans 100 frames.
        const uint64_t end = (static_cast<uint64_t>(r.loopEnd) + 1) * kFrame;
        if (target < start || target >= end)
            return 0;  // never reached inside the loop
        const uint64_t span = end - start;
        if (r.beyondLoop) {
            // Plays to the sound's end first, then wraps to the loop start.
            const uint64_t soundEnd = static_cast<uint64_t>(r.sound->frames) * kFrame;
            distance = (soundEnd > pos ? soundEnd - pos : 0) + (target - start);
        } else if (pos < start) {
            distance = target - pos;
        } else {
            // For a loop from 100 to 199 at position 180 with target 120, rel is 80 and want is
            // 20, so 20 + 100 - 80 = 40 frames remain. The target was passed 60 frames ago, so an
            // arriving command with late of at least 60 applies at once instead.
            const uint64_t rel = (pos - start) % span;
            const uint64_t want = target - start;
            distance = want >= rel ? want - rel : want + span - rel;
            if (arriving && distance != 0 &&
                span - distance <= static_cast<uint64_t>(c.late) * kFrame)
                return 0;  // passed it a little: late, at once
        }
    }
    if (distance == 0)
        return 0;
    // Does it advance, and how fast: the renderer's own step through its groups' pitches.
    const float level = r.paused ? 0.0f : r.volume;
    if (r.gain == 0.0f && level == 0.0f)
        return kNever;  // silent and held
    constexpr int kMaxDepth = 64;
    const GroupNode* chain[kMaxDepth];
    int depth = 0;
    const GroupNode* g = r.group;
    for (; g && depth < kMaxDepth; g = g->parent)
        chain[depth++] = g;
    if (g)
        return 0;  // deeper than any graph the layers above build: do not wait
    const GroupNode* root = chain[depth - 1];
    if (root != _output && !root->side)
        return kNever;  // not heard, does not advance
    // Multiplies from the root down, in the order RenderGroup does, so rounding gives the same
    // step the voice really takes.
    double pitch = 1.0;
    for (int i = depth - 1; i >= 0; --i)
        pitch = pitch * chain[i]->pitch;
    const uint64_t step = VoiceRenderer::Step(r.sound->sampleRate * (pitch / _rate));
    // Rounds up to the first output frame at or past the target: 10 frames at a step of 1.5 take
    // 7.
    return static_cast<int64_t>((distance + step - 1) / step);
}

// Marks the commands due soonest within limit and returns the frames to render before them. With a
// limit of 512 and waits of 300, 700 and 300 it returns 300 and marks two; if none falls within
// the limit it returns the limit and marks none.
int Mixer::MarkDue(int limit) {
    int64_t soonest = limit;
    bool any = false;
    for (int i = 0; i < _pendingCount; ++i) {
        Pending& p = _pending[static_cast<size_t>(i)];
        p.frames = FramesUntil(p.command, false);
        if (p.frames <= soonest) {
            soonest = p.frames;
            any = true;
        }
    }
    // A second pass is needed because the minimum is known only after the first. Marking before
    // rendering matters: afterwards the voice may have overshot its target slightly, and a loop
    // would then seem a whole round away.
    for (int i = 0; i < _pendingCount; ++i) {
        Pending& p = _pending[static_cast<size_t>(i)];
        p.due = any && p.frames == soonest;
    }
    return static_cast<int>(soonest);
}

// Applies marked commands in arrival order and closes the gaps they leave. The rest wait for the
// next MarkDue.
void Mixer::ApplyDue() {
    int out = 0;
    for (int i = 0; i < _pendingCount; ++i) {
        Pending& p = _pending[static_cast<size_t>(i)];
        if (p.due) {
            p.due = false;
            Apply(p.command, false);
        } else {
            _pending[static_cast<size_t>(out++)] = p;
        }
    }
    _pendingCount = out;
}

void Mixer::EndStoppedVoices() {
    // A stopped voice in a group that is not rendered would never fade out; end it so
    // nothing refers to its sound once the stop has been processed.
    for (VoiceState& v : _voices)
        if (v.active && v.stopping)
            EndVoice(v);
}

void Mixer::Publish(int64_t outputNs) {
    // The count is odd during an update and even after it, for example 6, 7, 8. A reader that
    // finds it odd or changed knows its values may come from two different updates.
    const uint64_t count = _published.load(std::memory_order_relaxed);
    _published.store(count + 1, std::memory_order_relaxed);
    _publishedOutputNs.store(outputNs, std::memory_order_release);
    // Release stores: a reader that sees one of them sees the odd count before it.
    for (size_t i = 0; i < _voices.size(); ++i)
        if (_voices[i].active)
            _shared[i].position.store(static_cast<uint32_t>(_voices[i].position >> 32),
                                      std::memory_order_release);
    _processedSeq.store(_lastSeq, std::memory_order_release);
    _published.store(count + 2, std::memory_order_release);
}

// Keeps commands flowing while no audio is produced. The last output time is published again,
// since no new block exists to date.
void Mixer::DrainWithoutRendering() {
    Drain(true);
    EndStoppedVoices();
    Publish(_publishedOutputNs.load(std::memory_order_relaxed));
}

// Renders a group and everything below it into the group's own buffer. frames must not exceed the
// buffer's maxFrames; pitch is the product of the pitches above.
void Mixer::RenderGroup(GroupNode* g, double pitch, int frames) {
    float* buf = g->buffer.data();
    std::memset(buf, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    const double p = pitch * g->pitch;
    const double perRate = p / _rate;
    for (VoiceState* v = g->firstVoice; v;) {
        // Taken before rendering, because EndVoice clears the links of a voice that has finished.
        VoiceState* next = v->next;
        if (!VoiceRenderer::Render(*v, buf, frames, v->sound->sampleRate * perRate))
            EndVoice(*v);
        v = next;
    }
    for (GroupNode* c = g->firstChild; c; c = c->nextSibling) {
        RenderGroup(c, p, frames);
        const float* src = c->buffer.data();
        for (int i = 0; i < 2 * frames; ++i)
            buf[i] += src[i];
    }
    // Runs from the highest index down, so unit 0, nearest the output, processes last.
    for (int u = g->numUnits - 1; u >= 0; --u)
        g->chain[u]->Run(buf, frames);
}

void Mixer::Render(float* out, int frames) {
    const auto started = std::chrono::steady_clock::now();
    DenormalGuard guard;
    // Set before draining, so ramps started by the new commands match the first chunk rather than
    // the previous call's last one.
    _rampFrames = std::min(_maxFrames, frames);
    Drain(false);
    int done = 0;
    while (done < frames) {
        // Group buffers hold maxFrames, so longer requests are split: 1200 frames with a maximum
        // of 512 run as 512, 512 and 176.
        const int n = std::min(_maxFrames, frames - done);
        _rampFrames = n;
        // Split where waiting commands apply: render up to that frame, apply, go on.
        int at = 0;
        while (at < n) {
            int segment = n - at;
            if (_pendingCount > 0)
                segment = MarkDue(segment);
            // A command due now gives a segment of 0: nothing is rendered, it is applied and
            // removed, and the loop measures again.
            if (segment > 0) {
                RenderSegment(out ? out + 2 * static_cast<size_t>(done + at) : nullptr, segment);
                at += segment;
            }
            if (_pendingCount > 0)
                ApplyDue();
        }
        done += n;
    }
    // Runs after the last segment, so stopped voices in rendered groups have had this call to
    // fade.
    EndStoppedVoices();
    // The positions now are those of the block's end, heard a block after its first frame.
    const int64_t blockNs = _blockOutputNs.load(std::memory_order_relaxed);
    // Zero stands for an unknown time and is passed on as such. Otherwise the length is added: 480
    // frames at 48000 Hz are 10000000 ns, with the product taken in 64 bits because it overflows
    // 32.
    Publish(blockNs == 0 || _rate <= 0
                ? 0
                : blockNs + static_cast<int64_t>(frames) * 1000000000 / _rate);
    // Only this thread writes them: plain stores, read as diagnostics elsewhere.
    const int64_t took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    if (took > _worstRenderNs.load(std::memory_order_relaxed))
        _worstRenderNs.store(took, std::memory_order_relaxed);
    _renderCalls.store(_renderCalls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Renders n frames of the graph in its present state. mix stays null without an output group or
// side outputs; the observer is then skipped and out is filled with silence.
void Mixer::RenderSegment(float* out, int n) {
    const float* mix = nullptr;
    if (_output) {
        RenderGroup(_output, 1.0, n);
        mix = _output->buffer.data();
    }
    if (_firstSide) {
        // Side outputs join after the output group's chain and before the observer.
        float* sum = _sum.data();
        const size_t samples = 2 * static_cast<size_t>(n);
        // Summing into a separate buffer leaves the output group's own mix untouched.
        if (mix)
            std::memcpy(sum, mix, sizeof(float) * samples);
        else
            std::memset(sum, 0, sizeof(float) * samples);
        for (GroupNode* side = _firstSide; side; side = side->nextSide) {
            RenderGroup(side, 1.0, n);
            const float* src = side->buffer.data();
            for (size_t i = 0; i < samples; ++i)
                sum[i] += src[i];
        }
        mix = sum;
    }
    if (_observer && mix)
        _observer(_observerUser, mix, n, 2);
    // A null out still advances voices, units and the frame count; just the copy is left out.
    if (out) {
        if (mix)
            std::memcpy(out, mix, sizeof(float) * 2 * static_cast<size_t>(n));
        else
            std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(n));
    }
    _renderedFrames.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
}

}  // namespace mixer
