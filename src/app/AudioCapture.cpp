/*
 * Records the mixer's output to a WAV file without doing file work in the mixer's callback. The
 * observer copies each stereo block into a ring buffer, and a writer thread drains the ring to
 * disk. Start opens the file and launches the thread before it attaches the observer; Stop
 * detaches, lets the thread empty the ring, then closes the file and logs what was lost. A single
 * global capture holds all of this, so only one runs at a time.
 */
#include "app/AudioCapture.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "codec/WavStreamWriter.h"
#include "core/Log.h"

#if LOOPGRID_APP_HAS_MIXER
#include "engine/AudioRuntime.h"
#include "mixer/System.h"
#endif

namespace app {

namespace {

constexpr int kChannels = 2;
// About 10 s of stereo at 48 kHz: room for the writer to fall far behind a real-time mix.
constexpr size_t kRingSamples = size_t{1} << 20;

// One producer (the observer), one consumer (the writer thread).
class SampleRing {
  public:
    SampleRing() : _data(kRingSamples) {}

    bool Push(const float* samples, size_t count) {
        const size_t head = _head.load(std::memory_order_relaxed);
        const size_t tail = _tail.load(std::memory_order_acquire);
        // A block goes in whole or not at all. Both counters only grow and are masked on access,
        // which needs a power-of-two size: with head at 1048570, a block of 8 samples fills the
        // last 6 slots and then slots 0 and 1.
        if (kRingSamples - (head - tail) < count)
            return false;
        for (size_t i = 0; i < count; ++i)
            _data[(head + i) & (kRingSamples - 1)] = samples[i];
        // Published after the copy, with release order, so a consumer that sees the new head also
        // sees the samples behind it.
        _head.store(head + count, std::memory_order_release);
        return true;
    }

    // Copies up to max samples out; returns how many.
    size_t Pop(float* out, size_t max) {
        const size_t tail = _tail.load(std::memory_order_relaxed);
        const size_t head = _head.load(std::memory_order_acquire);
        size_t n = std::min(max, head - tail);
        for (size_t i = 0; i < n; ++i)
            out[i] = _data[(tail + i) & (kRingSamples - 1)];
        _tail.store(tail + n, std::memory_order_release);
        return n;
    }

  private:
    std::vector<float> _data;
    std::atomic<size_t> _head{0};
    std::atomic<size_t> _tail{0};
};

struct Capture {
    std::string path;
    // Decides what a full ring does to the observer: true waits for the writer, false drops the
    // block.
    bool manualDriver = false;
    int rate = 48000;
    std::unique_ptr<codec::WavStreamWriter> writer;
    SampleRing ring;
    std::atomic<bool> stopping{false};
    std::atomic<bool> failed{false};
    std::atomic<uint64_t> droppedBlocks{0};
    std::atomic<int> wrongChannelBlocks{0};
    std::thread thread;
#if LOOPGRID_APP_HAS_MIXER
    mixer::System* system = nullptr;
#endif
};

std::unique_ptr<Capture> g_capture;

void Observe(void* user, const float* interleaved, int frames, int channels) {
    auto* c = static_cast<Capture*>(user);
    if (channels != kChannels) {
        c->wrongChannelBlocks.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const size_t count = static_cast<size_t>(frames) * kChannels;
    while (!c->ring.Push(interleaved, count)) {
        // A real-time mix must not wait for the disk, so its block is dropped and counted. A
        // manually driven mix can wait, which keeps the file complete, but not once writing has
        // failed.
        if (!c->manualDriver || c->failed.load(std::memory_order_relaxed)) {
            c->droppedBlocks.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        std::this_thread::yield();
    }
}

void WriterLoop(Capture* c) {
    std::vector<float> chunk(16384);
    for (;;) {
        // Read before the pop on purpose: an empty pop then proves that nothing pushed before the
        // stop request is left. Read after it, the flag could end the loop with samples still in
        // the ring.
        const bool last = c->stopping.load(std::memory_order_acquire);
        size_t n = c->ring.Pop(chunk.data(), chunk.size());
        // After a failed write the loop keeps popping and discards the samples, so the ring still
        // drains.
        if (n > 0 && !c->failed.load(std::memory_order_relaxed)) {
            try {
                // The division leaves no remainder: blocks are pushed as whole stereo frames and
                // the chunk size is even, so n is even too.
                c->writer->WriteFloat(chunk.data(), n / kChannels);
            } catch (const std::exception& e) {
                // Caught here because an exception that leaves a thread function terminates the
                // process.
                core::Log::Errorf("capture-audio: {}", e.what());
                c->failed.store(true);
            }
        }
        if (n == 0) {
            if (last)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

}  // namespace

void AudioCapture::Start(const std::string& path, bool manualDriver) {
    // Ends a running capture first, so its file is finished even if the new one cannot be opened.
    Stop();
    auto c = std::make_unique<Capture>();
    c->path = path;
    c->manualDriver = manualDriver;
#if LOOPGRID_APP_HAS_MIXER
    if (engine::AudioRuntime::HasSystem()) {
        c->system = engine::AudioRuntime::GetSystem();
        c->rate = c->system->Settings().sampleRate;
    }
#endif
    try {
        c->writer = std::make_unique<codec::WavStreamWriter>(path, c->rate, kChannels);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot write the audio capture " + path + ": " + e.what());
    }
    // The thread and the observer keep this raw pointer. Moving the unique_ptr into g_capture
    // later leaves the object at the same address.
    c->thread = std::thread(WriterLoop, c.get());
#if LOOPGRID_APP_HAS_MIXER
    if (c->system)
        c->system->SetOutputObserver(&Observe, c.get());
    else
        core::Log::Warning("capture-audio: no mixer running; the capture stays silent");
#endif
    g_capture = std::move(c);
}

void AudioCapture::Stop() {
    if (!g_capture)
        return;
    Capture& c = *g_capture;
#if LOOPGRID_APP_HAS_MIXER
    // Only detach from a system that is still the running one (the app stops the mixer
    // before it stops the capture; a stopped system renders nothing more).
    if (c.system && engine::AudioRuntime::HasSystem() &&
        engine::AudioRuntime::GetSystem() == c.system)
        c.system->SetOutputObserver(nullptr, nullptr);
#endif
    c.stopping.store(true, std::memory_order_release);
    if (c.thread.joinable())
        c.thread.join();
    try {
        // Comes after the join, since the writer thread uses the same WAV writer until it returns.
        c.writer->Close();
        core::Log::Infof("capture-audio: {} frames written to {}", c.writer->FramesWritten(),
                         c.path);
    } catch (const std::exception& e) {
        core::Log::Errorf("capture-audio: {}", e.what());
    }
    if (uint64_t dropped = c.droppedBlocks.load())
        core::Log::Warningf("capture-audio: {} blocks dropped (the writer fell behind)", dropped);
    if (int wrong = c.wrongChannelBlocks.load())
        core::Log::Warningf("capture-audio: {} blocks skipped (not stereo)", wrong);
    g_capture.reset();
}

// Stays true after a failed write, until Stop is called.
bool AudioCapture::Active() const {
    return g_capture != nullptr;
}

}  // namespace app
