#include "engine/SoundEngineController.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "codec/Mp3FileWriter.h"
#include "core/Async.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "engine/AudioRuntime.h"
#include "recordings/RecordsListTools.h"
#include "services/AnalyticsHelper.h"

namespace engine {

std::vector<float> SoundEngineController::CHANNEL_VOL;
std::vector<float> SoundEngineController::LOOP_POS;
std::vector<uint32_t> SoundEngineController::LOOP_LEN;

std::atomic<bool> SoundEngineController::_isRecording{false};
std::atomic<codec::Mp3FileWriter*> SoundEngineController::_lameMp3FileWriterPtr{nullptr};
std::shared_ptr<codec::Mp3FileWriter> SoundEngineController::_lameMp3FileWriter;
std::vector<uint8_t> SoundEngineController::_recordBlockBuffer;
std::atomic<uint32_t> SoundEngineController::_dspErrors{0};

namespace {

// Parameter indices of the units the engine drives (see docs/mixer.md).
constexpr int LPF_CUTOFF = 0;
constexpr int ECHO_DELAY = 0;
constexpr int ECHO_FEEDBACK = 1;
constexpr int ECHO_WET = 3;
constexpr int FLANGER_MIX = 0;
constexpr int FLANGER_DEPTH = 1;
constexpr int FLANGER_RATE = 2;
constexpr int TREMOLO_FREQUENCY = 0;
constexpr int DISTORTION_LEVEL = 0;
constexpr int RESONANT_CUTOFF = 0;
constexpr int RESONANT_RESONANCE = 1;
constexpr int EQ_A_TYPE = 0;
constexpr int EQ_A_FREQUENCY = 1;
constexpr int EQ_A_GAIN = 3;
constexpr int EQ_B_TYPE = 4;
constexpr int EQ_B_FREQUENCY = 5;
constexpr int EQ_B_GAIN = 7;

// Largest block the tap converts in one piece; bigger blocks are converted in chunks.
constexpr size_t kMaxTapFrames = 8192;

}  // namespace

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
    _channelGroups.assign(x, mixer::Group());
    _channelGroupsMeterDsp.assign(x, mixer::Unit());
    // 4.
    _targetMasterVolume = 1.0f;
    _savedMasterVolume = 1.0f;
    // 5.
    CHANNEL_VOL.assign(x, 0.0f);
    LOOP_POS.assign(n, 0.0f);
    LOOP_LEN.assign(n, 0u);
    // 6. The engine's own bookkeeping runs before any outside subscriber.
    OnLoopStateChanged.Subscribe(
        [this](int id, LoopState s) { OnLoopStateChangedInternal(id, s); });
    // 7.
    InitChannelGroups();
    InitFilterMixer();
    InitFXs();
    InitRecorder();
}

SoundEngineController::~SoundEngineController() {
    if (!_released)
        Release();
}

void SoundEngineController::InitChannelGroups() {
    _audioSystem->CreateGroup("master", &_masterChannelGroup);
    _audioSystem->SetOutputGroup(_masterChannelGroup);
    for (int i = 0; i < _x; ++i) {
        std::string name = "ch" + std::to_string(i);
        _audioSystem->CreateGroup(name.c_str(), &_channelGroups[i]);
        _masterChannelGroup.AddGroup(_channelGroups[i], true);
        _channelGroups[i].GetUnit(0, &_channelGroupsMeterDsp[i]);
        _channelGroupsMeterDsp[i].SetMeteringEnabled(false, true);
    }
}

void SoundEngineController::InitFilterMixer() {
    _filterMixerDSPs.assign(_x, mixer::Unit());
    _filterMixerNewValues.assign(_x, 0.0f);
    _filterMixerOldValues.assign(_x, 0.0f);
    for (int i = 0; i < _x; ++i) {
        mixer::Unit eq;
        _audioSystem->CreateUnit(mixer::UnitType::MultibandEq, &eq);
        _filterMixerDSPs[i] = eq;
        _channelGroups[i].AddUnit(0, eq);
        eq.SetParameterInt(EQ_A_TYPE, static_cast<int>(mixer::EqFilterType::LowPass48));
        eq.SetParameterFloat(EQ_A_FREQUENCY, 22000.0f);
        eq.SetParameterFloat(EQ_A_GAIN, -30.0f);
        eq.SetParameterInt(EQ_B_TYPE, static_cast<int>(mixer::EqFilterType::HighPass48));
        eq.SetParameterFloat(EQ_B_FREQUENCY, 20.0f);
        eq.SetParameterFloat(EQ_B_GAIN, -30.0f);
        _filterMixerNewValues[i] = 0.0f;
        _filterMixerOldValues[i] = 0.0f;
    }
}

void SoundEngineController::InitFXs() {
    _fxDSPs.clear();
    _lastFxId.clear();
    struct Step {
        FxType type;
        mixer::UnitType unit;
    };
    const Step steps[] = {
        {FxType::LPF, mixer::UnitType::LowPassSimple},
        {FxType::Delay, mixer::UnitType::Echo},
        {FxType::Flanger, mixer::UnitType::Flanger},
        {FxType::Distortion, mixer::UnitType::Distortion},
        {FxType::Tremolo, mixer::UnitType::Tremolo},
        {FxType::XYFilter, mixer::UnitType::LowPassResonant},
    };
    for (const auto& step : steps) {
        mixer::Unit unit;
        _audioSystem->CreateUnit(step.unit, &unit);
        _fxDSPs[step.type] = unit;
        _masterChannelGroup.AddUnit(0, unit);
        if (step.type == FxType::LPF)
            unit.SetParameterFloat(LPF_CUTOFF, 22000.0f);
        else
            unit.SetBypass(true);
    }
}

void SoundEngineController::InitRecorder() {
    _audioSystem->CreateCustomUnit(&SoundEngineController::RecorderDSPCallback, nullptr,
                                   &_recorderDSP);
    mixer::Unit limiter;
    _audioSystem->CreateUnit(mixer::UnitType::Limiter, &limiter);
    _recorderDSP.SetBypass(true);
    _masterChannelGroup.AddUnit(0, limiter);
    _masterChannelGroup.AddUnit(0, _recorderDSP);
}

mixer::Unit SoundEngineController::FxUnit(FxType type) const {
    auto it = _fxDSPs.find(type);
    return it == _fxDSPs.end() ? mixer::Unit() : it->second;
}

// ---------------------------------------------------------------------------------------
// Sound slots, readiness and the frame tick

int SoundEngineController::LoadNextSound(const std::vector<uint8_t>& data, int id, SoundType type) {
    return LoadNextSound(data.data(), data.size(), id, type);
}

int SoundEngineController::LoadNextSound(const uint8_t* data, size_t size, int id, SoundType type) {
    if (id < 0 || id >= _slots()) {
        core::Log::Error("LoadNextSound: sound id out of range: " + std::to_string(id));
        return id;
    }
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
            FillLoopLen();
        }
    }
    if (_isReadyToPlay) {
        FillChannelVol();
        TickFx();
        TickMute();
    }
    if (_loopsStarted) {
        FillLoopPos();
        TickBeat();
    }
}

void SoundEngineController::FillChannelVol() {
    if (!_isReadyToPlay) {
        core::Log::Error("call before time");
        return;
    }
    for (int i = 0; i < _x; ++i) {
        mixer::MeterInfo out;
        if (_channelGroupsMeterDsp[i].GetMeteringInfo(nullptr, &out) == mixer::Result::Ok)
            CHANNEL_VOL[i] = out.rms[0] + out.rms[1];
    }
}

void SoundEngineController::TickMute() {
    float v = 0.0f;
    _masterChannelGroup.GetVolume(&v);
    if (v == _targetMasterVolume)
        return;
    _masterChannelGroup.SetVolume(v + (_targetMasterVolume - v) * SMOOTH_MUTE_SPEED);
}

void SoundEngineController::SmoothMute(bool mute) {
    _targetMasterVolume = mute ? SILENT_VOLUME : _savedMasterVolume;
}

void SoundEngineController::SetMasterVolume(float vol) {
    _targetMasterVolume = vol;
    _savedMasterVolume = vol;
    _masterChannelGroup.SetVolume(vol);
}

void SoundEngineController::SetChannelVolume(int channel, float vol) {
    if (channel < 0 || channel >= _x)
        return;
    _channelGroups[channel].SetVolume(vol);
}

void SoundEngineController::Release() {
    _released = true;
    for (int id = 0; id < _slots(); ++id) {
        _channels[id].Stop();
        _sounds[id].Release();
    }
    // The graph goes too: a later engine builds its own and routes the output to it.
    _recorderDSP.SetBypass(true);
    for (auto& [type, unit] : _fxDSPs)
        unit.Release();
    for (auto& unit : _filterMixerDSPs)
        unit.Release();
    _recorderDSP.Release();
    for (auto& g : _channelGroups)
        g.Release();
    _masterChannelGroup.Release();
}

// ---------------------------------------------------------------------------------------
// Loop scheduler and beat clock

void SoundEngineController::OnLoopStateChangedInternal(int id, LoopState state) {
    switch (state) {
        case LoopState::STOPPED:
            _currentLoopsStates[id] = false;
            _targetLoopsStates[id] = false;
            SetLoopPlaying(id, false);
            break;
        case LoopState::WAITING:
            _currentLoopsStates[id] = false;
            _targetLoopsStates[id] = true;
            break;
        case LoopState::PLAYING:
            _currentLoopsStates[id] = true;
            _targetLoopsStates[id] = true;
            SetLoopPlaying(id, true);
            break;
    }
}

void SoundEngineController::SetLoopPlaying(int id, bool playing) {
    _channels[id].SetVolume(playing ? FULL_VOLUME : SILENT_VOLUME);
}

LoopState SoundEngineController::GetLoopState(int id) const {
    if (!_targetLoopsStates[id])
        return LoopState::STOPPED;
    return _currentLoopsStates[id] ? LoopState::PLAYING : LoopState::WAITING;
}

bool SoundEngineController::AllLoopsStopped() const {
    for (int id = 0; id < _slots(); ++id)
        if (_soundTypes[id] == SoundType::LOOP && GetLoopState(id) != LoopState::STOPPED)
            return false;
    return true;
}

void SoundEngineController::PressLoop(int id) {
    if (!_isReadyToPlay)
        return;
    if (id < 0 || id >= _slots())
        return;
    if (!_loopsStarted) {
        RunAllLoops();
        OnLoopStateChanged.Raise(id, LoopState::PLAYING);
        return;
    }
    if (_beat == -1) {
        _beat = 0;
        OnBeat.Raise(0);
        for (int i = 0; i < _slots(); ++i)
            if (_soundTypes[i] == SoundType::LOOP)
                _channels[i].SetPosition(0, mixer::TimeUnit::Ms);
    }
    LoopState state = GetLoopState(id);
    if (state == LoopState::PLAYING || state == LoopState::WAITING) {
        OnLoopStateChanged.Raise(id, LoopState::STOPPED);
        if (AllLoopsStopped())
            _beat = -1;
        return;
    }
    const int c = id / _y;
    for (int id2 = c * _y; id2 < c * _y + _y; ++id2) {
        if (_soundTypes[id2] == SoundType::LOOP && GetLoopState(id2) == LoopState::WAITING)
            OnLoopStateChanged.Raise(id2, LoopState::STOPPED);
    }
    OnLoopStateChanged.Raise(id, LoopState::WAITING);
}

void SoundEngineController::RunAllLoops() {
    core::Log::Info("RunAllLoops");
    for (int id = 0; id < _slots(); ++id) {
        if (_soundTypes[id] != SoundType::LOOP)
            continue;
        _audioSystem->PlaySound(_sounds[id], _channelGroups[id / _y], true, &_channels[id]);
        _channels[id].SetVolume(SILENT_VOLUME);
        _channels[id].SetPaused(false);
        _syncLoopChannel = _channels[id];
    }
    // The channel meters measure in windows counted from when they were switched on; start
    // them again with the loops, so what they show depends on the performance alone and
    // not on how long the samples took to load.
    for (auto& meter : _channelGroupsMeterDsp) {
        meter.SetMeteringEnabled(false, false);
        meter.SetMeteringEnabled(false, true);
    }
    _beat = 0;
    OnBeat.Raise(0);
    _loopsStarted = true;
}

void SoundEngineController::TickBeat() {
    if (_beat == -1) {
        OnBeat.Raise(-1);
        return;
    }
    uint32_t p = 0;
    _syncLoopChannel.GetPosition(&p, mixer::TimeUnit::Ms);
    const int64_t b = (static_cast<int64_t>(p) * _bpm / 60000) % 4;
    if (b != _beat) {
        _beat = static_cast<int32_t>(b);
        OnBeat.Raise(_beat);
    }
    const int32_t beatMs = 60000 / _bpm;
    if (_beat == 0 && beatMs > 0 && static_cast<int64_t>(p) % beatMs < LOOP_START_WINDOW_MS)
        TickLoops();
}

void SoundEngineController::TickLoops() {
    for (int id = 0; id < _slots(); ++id) {
        if (_soundTypes[id] != SoundType::LOOP || GetLoopState(id) != LoopState::WAITING)
            continue;
        const int c = id / _y;
        for (int id2 = c * _y; id2 < c * _y + _y; ++id2) {
            if (GetLoopState(id2) == LoopState::PLAYING)
                OnLoopStateChanged.Raise(id2, LoopState::STOPPED);
        }
        OnLoopStateChanged.Raise(id, LoopState::PLAYING);
    }
}

void SoundEngineController::PressOneshot(int id) {
    if (!_isReadyToPlay)
        return;
    if (id < 0 || id >= _slots())
        return;
    _channels[id].SetVolume(SILENT_VOLUME);
    _audioSystem->PlaySound(_sounds[id], _channelGroups[id / _y], false, &_channels[id]);
}

void SoundEngineController::StopAll() {
    for (int id = 0; id < _slots(); ++id) {
        if (_loopsStarted && _soundTypes[id] == SoundType::LOOP)
            OnLoopStateChanged.Raise(id, LoopState::STOPPED);
        if (_soundTypes[id] == SoundType::ONESHOT)
            _channels[id].Stop();
    }
    _beat = -1;
}

void SoundEngineController::FillLoopLen() {
    if (!_isReadyToPlay) {
        core::Log::Error("call before time");
        return;
    }
    for (int id = 0; id < _slots(); ++id) {
        if (_soundTypes[id] != SoundType::LOOP)
            continue;
        uint32_t len = 0;
        _sounds[id].GetLength(&len, mixer::TimeUnit::PcmFrames);
        LOOP_LEN[id] = len;
    }
}

void SoundEngineController::FillLoopPos() {
    for (int id = 0; id < _slots(); ++id) {
        if (_soundTypes[id] != SoundType::LOOP)
            continue;
        if (!_loopsStarted || LOOP_LEN[id] == 0) {
            LOOP_POS[id] = 0.0f;
            continue;
        }
        uint32_t pos = 0;
        _channels[id].GetPosition(&pos, mixer::TimeUnit::PcmFrames);
        LOOP_POS[id] = static_cast<float>(pos) / static_cast<float>(LOOP_LEN[id]);
    }
}

// ---------------------------------------------------------------------------------------
// Performance effects

int SoundEngineController::NextFxId(FxType type) {
    const int id = static_cast<int>(core::FrameClock::Instance().FrameCount() &
                                    static_cast<uint64_t>(std::numeric_limits<int32_t>::max()));
    _lastFxId[type] = id;
    return id;
}

bool SoundEngineController::IsLatestFx(FxType type, int id) const {
    auto it = _lastFxId.find(type);
    return it != _lastFxId.end() && it->second == id;
}

int SoundEngineController::StartDelay(float delay, float feedback, float mix) {
    mixer::Unit u = _fxDSPs[FxType::Delay];
    u.SetParameterFloat(ECHO_DELAY, delay);
    u.SetParameterFloat(ECHO_FEEDBACK, feedback * 100.0f);
    u.SetParameterFloat(ECHO_WET, 20.0f * std::log10(mix * 100.0f * 100.0f + 1.0f) - 80.0f);
    u.SetBypass(false);
    return NextFxId(FxType::Delay);
}

void SoundEngineController::StopDelay(int id) {
    if (!IsLatestFx(FxType::Delay, id))
        return;
    mixer::Unit u = _fxDSPs[FxType::Delay];
    u.SetBypass(true);
    u.Reset();
}

int SoundEngineController::StartFlanger(float mix, float depth, float rate) {
    mixer::Unit u = _fxDSPs[FxType::Flanger];
    u.SetBypass(false);
    u.SetParameterFloat(FLANGER_MIX, mix);
    u.SetParameterFloat(FLANGER_DEPTH, depth);
    u.SetParameterFloat(FLANGER_RATE, rate);
    return NextFxId(FxType::Flanger);
}

void SoundEngineController::StopFlanger(int id) {
    if (IsLatestFx(FxType::Flanger, id))
        _fxDSPs[FxType::Flanger].SetBypass(true);
}

int SoundEngineController::StartTremolo(float frequency) {
    mixer::Unit u = _fxDSPs[FxType::Tremolo];
    u.SetParameterFloat(TREMOLO_FREQUENCY, frequency);
    u.SetBypass(false);
    return NextFxId(FxType::Tremolo);
}

void SoundEngineController::StopTremolo(int id) {
    if (IsLatestFx(FxType::Tremolo, id))
        _fxDSPs[FxType::Tremolo].SetBypass(true);
}

int SoundEngineController::StartDistortion(float gain) {
    mixer::Unit u = _fxDSPs[FxType::Distortion];
    u.SetParameterFloat(DISTORTION_LEVEL, gain);
    u.SetBypass(false);
    return NextFxId(FxType::Distortion);
}

void SoundEngineController::StopDistortion(int id) {
    if (IsLatestFx(FxType::Distortion, id))
        _fxDSPs[FxType::Distortion].SetBypass(true);
}

int SoundEngineController::StartFilter(float lpfFreq, bool sweep) {
    mixer::Unit u = _fxDSPs[FxType::LPF];
    u.GetParameterFloat(LPF_CUTOFF, &_lpfCurrent);
    if (sweep)
        _lpfGoal = lpfFreq;
    else
        u.SetParameterFloat(LPF_CUTOFF, lpfFreq);
    _lpfLastSweep = sweep;
    return NextFxId(FxType::LPF);
}

void SoundEngineController::StopFilter(int id) {
    if (!IsLatestFx(FxType::LPF, id))
        return;
    mixer::Unit u = _fxDSPs[FxType::LPF];
    u.GetParameterFloat(LPF_CUTOFF, &_lpfCurrent);
    if (_lpfLastSweep)
        _lpfGoal = LPF_MAX;
    else
        u.SetParameterFloat(LPF_CUTOFF, LPF_MAX);
}

int SoundEngineController::StartPitch(float pitch, bool sweep) {
    _masterChannelGroup.GetPitch(&_pitchCurrent);
    if (sweep)
        _pitchGoal = pitch;
    else
        _masterChannelGroup.SetPitch(pitch);
    _pitchLastSweep = sweep;
    return NextFxId(FxType::Pitch);
}

void SoundEngineController::StopPitch(int id) {
    if (!IsLatestFx(FxType::Pitch, id))
        return;
    _masterChannelGroup.GetPitch(&_pitchCurrent);
    if (_pitchLastSweep)
        _pitchGoal = 1.0f;
    else
        _masterChannelGroup.SetPitch(1.0f);
}

int SoundEngineController::StartStutter(float time) {
    const uint32_t t = time > 0.0f ? static_cast<uint32_t>(time) : 0u;
    // A region shorter than a millisecond would be empty: the loops play on unchanged.
    if (t >= 1) {
        for (int id = 0; id < _slots(); ++id) {
            if (_soundTypes[id] != SoundType::LOOP)
                continue;
            _channels[id].SetLoopPoints(0, mixer::TimeUnit::Ms, t, mixer::TimeUnit::Ms);
            uint32_t pos = 0;
            if (_channels[id].GetPosition(&pos, mixer::TimeUnit::Ms) == mixer::Result::Ok)
                _channels[id].SetPosition(pos % t, mixer::TimeUnit::Ms);
        }
    }
    return NextFxId(FxType::Stutter);
}

void SoundEngineController::StopStutter(int id) {
    if (!IsLatestFx(FxType::Stutter, id))
        return;
    for (int i = 0; i < _slots(); ++i) {
        if (_soundTypes[i] != SoundType::LOOP)
            continue;
        const uint32_t end = LOOP_LEN[i] > 0 ? LOOP_LEN[i] - 1 : 0;
        _channels[i].SetLoopPoints(0, mixer::TimeUnit::PcmFrames, end, mixer::TimeUnit::PcmFrames);
    }
}

void SoundEngineController::SetXYActive(bool isActive) {
    _fxDSPs[FxType::XYFilter].SetBypass(!isActive);
}

void SoundEngineController::SetXY(int /*fxId*/, float x, float y) {
    mixer::Unit u = _fxDSPs[FxType::XYFilter];
    u.SetParameterFloat(RESONANT_CUTOFF, x * x * 21990.0f + 10.0f);
    u.SetParameterFloat(RESONANT_RESONANCE, 3.0f * y + 1.0f);
}

void SoundEngineController::SetChannelFilter(int channel, float freq) {
    if (channel < 0 || channel >= _x)
        return;
    _filterMixerNewValues[channel] = freq;
}

void SoundEngineController::TickFx() {
    if (_pitchLastSweep && _pitchCurrent != _pitchGoal) {
        _pitchCurrent += (_pitchGoal - _pitchCurrent) * PITCH_SWEEP_SPEED;
        _masterChannelGroup.SetPitch(_pitchCurrent);
    }
    if (_lpfLastSweep && _lpfCurrent != _lpfGoal) {
        _lpfCurrent += (_lpfGoal - _lpfCurrent) * LPF_SWEEP_SPEED;
        _fxDSPs[FxType::LPF].SetParameterFloat(LPF_CUTOFF, _lpfCurrent);
    }
    TickChannelFilters();
}

void SoundEngineController::TickChannelFilters() {
    for (int i = 0; i < _x; ++i) {
        float& oldV = _filterMixerOldValues[i];
        const float newV = _filterMixerNewValues[i];
        if (std::fabs(newV - oldV) < 0.01f) {
            oldV = newV;
            continue;
        }
        oldV += (newV - oldV) * 0.1f;
        const float v = oldV;
        float freqA = static_cast<float>(FILTER_MIXER_FREQ_A_MAX);
        float freqB = static_cast<float>(FILTER_MIXER_FREQ_B_MIN);
        if (v > 0.0f) {
            freqB =
                std::pow(static_cast<float>(FILTER_MIXER_FREQ_B_MAX - FILTER_MIXER_FREQ_B_MIN + 1),
                         std::sqrt(v)) +
                FILTER_MIXER_FREQ_B_MIN - 1;
        } else if (v < 0.0f) {
            freqA =
                std::pow(static_cast<float>(FILTER_MIXER_FREQ_A_MAX - FILTER_MIXER_FREQ_A_MIN + 1),
                         std::sqrt(v + 1.0f)) +
                FILTER_MIXER_FREQ_A_MIN - 1;
        }
        _filterMixerDSPs[i].SetParameterFloat(EQ_A_FREQUENCY, freqA);
        _filterMixerDSPs[i].SetParameterFloat(EQ_B_FREQUENCY, freqB);
    }
}

// ---------------------------------------------------------------------------------------
// Recorder

void SoundEngineController::ReportDspErrors() {
    const uint32_t errors = _dspErrors.load(std::memory_order_relaxed);
    if (errors == _dspErrorsReported)
        return;
    _dspErrorsReported = errors;
    core::Log::Error("There was an error with DSP Processing.");
    codec::Mp3FileWriter* writer = _lameMp3FileWriterPtr.load(std::memory_order_acquire);
    if (writer && writer->Failed())
        core::Log::Error(writer->FailureText());
    else
        core::Log::Error("recording block dropped: the MP3 writer's queue was full");
}

int16_t SoundEngineController::ToPcm16(float sample) {
    const float scaled = sample * 32767.0f;
    if (!(scaled > -32768.0f))
        return scaled != scaled ? 0 : -32768;  // NaN -> 0
    if (scaled >= 32767.0f)
        return 32767;
    return static_cast<int16_t>(scaled);  // truncates toward zero
}

bool SoundEngineController::RecorderHasRoomFor(size_t frames) {
    if (!IsRecording())
        return true;
    codec::Mp3FileWriter* writer = _lameMp3FileWriterPtr.load(std::memory_order_acquire);
    return !writer || writer->Failed() || writer->FreeBytes() >= frames * 4;
}

void SoundEngineController::StartRecord() {
    core::Log::Info("Record Start");
    const std::string path = recordings::RecordsListTools::GetTempRecordAbsFilename();
    codec::WaveFormat format;
    format.formatTag = 1;
    format.channels = 2;
    format.sampleRate = _sampleRate;
    format.bitsPerSample = 16;
    format.blockAlign = 4;
    format.avgBytesPerSec = _sampleRate * 4;
    // Throws when the file cannot be created; the recording then does not start.
    auto writer = std::make_shared<codec::Mp3FileWriter>(path, format, 256);
    if (_recordBlockBuffer.size() < kMaxTapFrames * 8 * 2)
        _recordBlockBuffer.assign(kMaxTapFrames * 8 * 2, 0);
    _lameMp3FileWriter = writer;
    _lameMp3FileWriterPtr.store(writer.get(), std::memory_order_release);
    _isRecording.store(true, std::memory_order_release);
    _recorderDSP.SetBypass(false);
}

core::Task<void> SoundEngineController::StopRecord() {
    core::Log::Info("Record Stop");
    _isRecording.store(false, std::memory_order_release);
    _recorderDSP.SetBypass(true);
    co_await core::Delay(1000);
    std::shared_ptr<codec::Mp3FileWriter> writer = _lameMp3FileWriter;
    if (writer) {
        // (A lambda written inside a co_await expression has its captures destroyed twice
        // by this compiler, so every awaited task is named first.)
        auto flush = core::RunOnWorker([writer] { writer->Flush(); });
        co_await flush;
    }
    co_await core::Delay(500);
    // Finishing the stream writes the tag and closes the file: file I/O, so off the main
    // thread too.
    if (writer) {
        auto dispose = core::RunOnWorker([writer] { writer->Dispose(); });
        co_await dispose;
    }
}

mixer::Result SoundEngineController::RecorderDSPCallback(void* /*dspState*/, const float* inBuffer,
                                                         float* outBuffer, unsigned length,
                                                         int inChannels, int* /*outChannels*/) {
    const size_t samples = static_cast<size_t>(length) * static_cast<size_t>(inChannels);
    if (!_isRecording.load(std::memory_order_acquire)) {
        std::memcpy(outBuffer, inBuffer, samples * sizeof(float));
        return mixer::Result::Ok;
    }
    codec::Mp3FileWriter* writer = _lameMp3FileWriterPtr.load(std::memory_order_acquire);
    uint8_t* buffer = _recordBlockBuffer.data();
    const size_t capacitySamples = _recordBlockBuffer.size() / 2;
    bool ok = writer != nullptr && capacitySamples > 0 && inChannels > 0;
    size_t done = 0;
    while (ok && done < samples) {
        // Whole frames per chunk so the writer always receives complete stereo frames.
        size_t chunk = std::min(samples - done, capacitySamples / static_cast<size_t>(inChannels) *
                                                    static_cast<size_t>(inChannels));
        for (size_t k = 0; k < chunk; ++k) {
            const float s = inBuffer[done + k];
            outBuffer[done + k] = s;
            const int16_t v = ToPcm16(s);
            const auto u = static_cast<uint16_t>(v);
            buffer[2 * k] = static_cast<uint8_t>(u & 0xFF);
            buffer[2 * k + 1] = static_cast<uint8_t>(u >> 8);
        }
        ok = writer->Write(buffer, chunk * 2);
        done += chunk;
    }
    if (!ok) {
        // The mixer thread must not log: the main thread reports the failure at its next
        // tick.
        _dspErrors.fetch_add(1, std::memory_order_relaxed);
        if (done < samples)
            std::memcpy(outBuffer + done, inBuffer + done, (samples - done) * sizeof(float));
        return mixer::Result::DoNotProcess;
    }
    return mixer::Result::Ok;
}

}  // namespace engine
