// The engine object itself: construction, the sound slots, the frame tick and release.
// The other parts of the engine live next to it: SoundEngineGraph.cpp (the mixer graph,
// levels and volumes), LoopScheduler.cpp, PerformanceEffects.cpp and Recorder.cpp.

#include "engine/SoundEngineController.h"

#include <string>

#include "core/Log.h"
#include "engine/AudioRuntime.h"
#include "services/AnalyticsHelper.h"
#include "sync/LinkSession.h"

namespace engine {

std::vector<float> SoundEngineController::CHANNEL_VOL;
std::vector<float> SoundEngineController::LOOP_POS;
std::vector<uint32_t> SoundEngineController::LOOP_LEN;
std::vector<float> SoundEngineController::LOOP_WAIT;

SoundEngineController::SoundEngineController(int x, int y, int bpm) {
    // 1. The mixing system and its software format.
    _audioSystem = AudioRuntime::GetSystem();
    int channels = 0;
    _audioSystem->GetSoftwareFormat(&_sampleRate, &channels);
    // 2.
    _bpm = bpm;
    _x = x;
    _y = y;
    // 3.
    const int n = x * y;
    _sounds.assign(n, mixer::Sound());
    _channels.assign(n, mixer::Voice());
    _soundTypes.assign(n, SoundType::LOOP);
    _currentLoopsStates.assign(n, false);
    _targetLoopsStates.assign(n, false);
    _voicePositions.assign(n, kNoPosition);
    _launchAt.assign(n, -1);
    _launchFrom.assign(n, 0);
    _launchScheduled.assign(n, false);
    _slotLoaded.assign(n, false);
    _stretched.assign(n, mixer::Sound());
    _tempoRate = _sampleRate;
    _channelGroups.assign(x, mixer::Group());
    _channelGroupsMeterDsp.assign(x, mixer::Unit());
    // 4.
    _targetMasterVolume = 1.0f;
    _savedMasterVolume = 1.0f;
    // 5.
    CHANNEL_VOL.assign(x, 0.0f);
    LOOP_POS.assign(n, 0.0f);
    LOOP_LEN.assign(n, 0u);
    LOOP_WAIT.assign(n, 0.0f);
    // 6. The engine's own bookkeeping runs before any outside subscriber.
    OnLoopStateChanged.Subscribe(
        [this](int id, LoopState s) { OnLoopStateChangedInternal(id, s); });
    // 7.
    InitChannelGroups();
    InitFilterMixer();
    InitStemTaps();
    InitFXs();
    InitRecorder();
    InitMetronome();
}

SoundEngineController::~SoundEngineController() {
    if (!_released)
        Release();
}

int SoundEngineController::LoadNextSound(const std::vector<uint8_t>& data, int id, SoundType type) {
    return LoadNextSound(data.data(), data.size(), id, type);
}

int SoundEngineController::LoadNextSound(const uint8_t* data, size_t size, int id, SoundType type) {
    if (id < 0 || id >= _slots()) {
        core::Log::Error("LoadNextSound: sound id out of range: " + std::to_string(id));
        return id;
    }
    // One load per slot: a second would orphan the first sound and count the slot twice,
    // making the engine ready while another slot has not arrived.
    if (_slotLoaded[id]) {
        core::Log::Error("LoadNextSound: sound id loaded twice: " + std::to_string(id));
        return id;
    }
    _slotLoaded[id] = true;
    OnPadStateChanged.Raise(id, PadState::LOADING);
    mixer::Result r = _audioSystem->CreateSound(data, size, type == SoundType::LOOP, &_sounds[id]);
    if (r != mixer::Result::Ok) {
        services::AnalyticsHelper::LOG_CRASHLYTICS_EVENT("LoadSound err: " + std::to_string(id));
    }
    _soundTypes[id] = type;
    _initializedSoundsNumber += 1;
    return id;
}

void SoundEngineController::Tick() {
    ReportDspErrors();
    if (_initializedSoundsNumber != _slots())
        return;
    if (!_isReadyToPlay) {
        bool anyLoading = false;
        for (int id = 0; id < _slots(); ++id) {
            mixer::OpenState state = mixer::OpenState::Error;
            if (_sounds[id].GetOpenState(&state) == mixer::Result::Ok &&
                state == mixer::OpenState::Loading) {
                anyLoading = true;
            } else {
                OnPadStateChanged.Raise(id, PadState::READY);
            }
        }
        if (!anyLoading) {
            _isReadyToPlay = true;
            ReportUndecodedSounds();
            FillLoopLen();
        }
    }
    if (_isReadyToPlay) {
        TickTempo();
        FillChannelVol();
        TickFx();
        TickMute();
        TickMetronome();
        TickTakeTiming();
    }
    if (_loopsStarted) {
        FillLoopPos();
        TickBeat();
    }
    TickLink();
}

void SoundEngineController::ReportUndecodedSounds() {
    // A sample that was created but could not be decoded plays as silence: say which. (Only
    // a sound that cannot be created at all leaves a crash-report breadcrumb.)
    for (int id = 0; id < _slots(); ++id) {
        mixer::OpenState state = mixer::OpenState::Ready;
        if (_sounds[id].GetOpenState(&state) == mixer::Result::Ok &&
            state == mixer::OpenState::Error)
            core::Log::Error("LoadSound: sound " + std::to_string(id) +
                             " cannot be decoded; its pad stays silent");
    }
}

void SoundEngineController::Release() {
    if (_released)
        return;
    _released = true;
    FinishRecordOnRelease();
    ReleaseTempoSounds();
    for (int id = 0; id < _slots(); ++id) {
        _channels[id].Stop();
        _sounds[id].Release();
    }
    StopLink();
    ReleaseMetronome();
    ReleaseGraph();
}

}  // namespace engine
