/*
 * Connects the mixer to an SDL2 audio device that pulls sound by callback. Open starts from a
 * closed state, brings up SDL audio if needed and stores the granted buffer size and period;
 * Resume then lets callbacks run. Each callback checks the gap since the last one, tells the mixer
 * when its block will be heard and renders straight into SDL's buffer. Close undoes both steps of
 * Open.
 */
#include "mixer/SdlDriver.h"

#include <SDL.h>

#include <chrono>

#include "mixer/Mixer.h"

namespace mixer {

void SdlDriver::Callback(void* user, uint8_t* stream, int len) {
    auto* self = static_cast<SdlDriver*>(user);
    if (!self->_asked) {
        // SDL's device thread has SDL's time-critical priority already; real-time
        // scheduling is asked for here, where that thread first runs our code.
        self->_asked = true;
        self->_scheduling.store(RequestMixerScheduling(false).Pack(), std::memory_order_release);
        PrefaultStack();
    }
    // len is in bytes and a stereo float frame takes 8, so 2048 bytes are 256 frames.
    const int frames = len / static_cast<int>(2 * sizeof(float));
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // Callbacks come a buffer apart with some jitter; two buffers apart means one went
    // missing.
    if (self->_lastCallbackNs != 0 && now - self->_lastCallbackNs > 2 * self->_periodNs)
        self->_underruns.fetch_add(1, std::memory_order_relaxed);
    // Updated after a gap too, so one long gap counts as a single underrun however many buffers it
    // spans.
    self->_lastCallbackNs = now;
    self->_mixer->SetBlockOutputTime(now + self->_periodNs);
    self->_mixer->Render(reinterpret_cast<float*>(stream), frames);
}

bool SdlDriver::Open(Mixer* mixer, int wantRate, int bufferFrames, int* grantedRate,
                     std::string* error) {
    // Ends any earlier device and its thread first, so the fields below can be set without a
    // callback reading them.
    Close();
    _mixer = mixer;
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *error = SDL_GetError();
            return false;
        }
        // Remembers that this object started SDL audio; if it was already running, Close leaves it
        // running.
        _initialisedAudio = true;
    }
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = wantRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(bufferFrames);
    want.callback = &SdlDriver::Callback;
    want.userdata = this;
    // Before the device's thread exists.
    _scheduling.store(MixerScheduling{}.Pack(), std::memory_order_release);
    // Each opened device has a new thread, which has to ask for itself.
    _asked = false;
    _device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (_device == 0) {
        *error = SDL_GetError();
        // No device exists here, but SDL audio may have been started above and is shut down again.
        Close();
        return false;
    }
    *grantedRate = have.freq;
    _bufferFrames = have.samples;
    // Uses the granted values, not the wanted ones: 480 frames at 48000 Hz give 10000000 ns.
    _periodNs = have.freq > 0 ? static_cast<int64_t>(have.samples) * 1000000000 / have.freq : 0;
    // Zero marks that no callback has come yet, so the time spent paused before the first one is
    // not taken for a gap.
    _lastCallbackNs = 0;
    _underruns.store(0, std::memory_order_relaxed);
    return true;
}

void SdlDriver::Resume() {
    if (_device != 0)
        SDL_PauseAudioDevice(_device, 0);
}

void SdlDriver::Close() {
    if (_device != 0) {
        SDL_CloseAudioDevice(_device);  // waits for a running callback
        _device = 0;
    }
    if (_initialisedAudio) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        _initialisedAudio = false;
    }
}

}  // namespace mixer
