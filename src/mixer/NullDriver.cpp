#include "mixer/NullDriver.h"

#include <chrono>

#include "mixer/Mixer.h"

namespace mixer {

void NullDriver::Start(Mixer* mixer, int sampleRate, int bufferFrames) {
    Stop();
    _mixer = mixer;
    _rate = sampleRate;
    _frames = bufferFrames;
    _buffer.assign(static_cast<size_t>(bufferFrames) * 2, 0.0f);
    _underruns.store(0, std::memory_order_relaxed);
    _scheduling.store(MixerScheduling{}.Pack(), std::memory_order_release);
    _stop.store(false);
    _thread = std::thread([this] { Run(); });
}

void NullDriver::Stop() {
    if (!_thread.joinable())
        return;
    _stop.store(true, std::memory_order_release);
    _thread.join();
}

void NullDriver::Run() {
    using Clock = std::chrono::steady_clock;
    // Like a device's audio thread: a late wake is an underrun, so the mix goes before the
    // drawing and before other programs' work: real-time scheduling where the system
    // grants it, else SDL's time-critical priority.
    _scheduling.store(RequestMixerScheduling(true).Pack(), std::memory_order_release);
    PrefaultStack();
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(_frames) / _rate));
    // The driver wakes when the device starts playing a buffer and renders the next one,
    // which the device reaches one period later: that is when its first frame is heard.
    auto wake = Clock::now();
    while (!_stop.load(std::memory_order_acquire)) {
        const auto heard = wake + period;
        _mixer->SetBlockOutputTime(
            std::chrono::duration_cast<std::chrono::nanoseconds>(heard.time_since_epoch()).count());
        _mixer->Render(_buffer.data(), _frames);
        const auto now = Clock::now();
        if (now > heard) {
            // The device ran dry (a late wake or a slow mix): it starts again from now.
            _underruns.fetch_add(1, std::memory_order_relaxed);
            wake = now;
        } else {
            wake += period;
        }
        std::this_thread::sleep_until(wake);
    }
}

}  // namespace mixer
