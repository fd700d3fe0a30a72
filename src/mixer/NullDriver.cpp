#include "mixer/NullDriver.h"

#include <chrono>

#include "mixer/Mixer.h"

namespace mixer {

void NullDriver::Start(Mixer* mixer, int sampleRate, int blockFrames) {
    Stop();
    _mixer = mixer;
    _rate = sampleRate;
    _frames = blockFrames;
    _buffer.assign(static_cast<size_t>(blockFrames) * 2, 0.0f);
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
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(_frames) / _rate));
    auto next = Clock::now();
    while (!_stop.load(std::memory_order_acquire)) {
        _mixer->Render(_buffer.data(), _frames);
        next += period;
        const auto now = Clock::now();
        // After a stall (debugger, suspended machine) resume from now instead of racing.
        if (now - next > std::chrono::milliseconds(200))
            next = now;
        std::this_thread::sleep_until(next);
    }
}

}  // namespace mixer
