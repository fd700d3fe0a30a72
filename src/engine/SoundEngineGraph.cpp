// The engine's mixer graph: the master chain with the performance effects, the limiter and
// the recording tap, one group per mixer channel with its meter, channel filter and stem
// tap; the channel levels and the master and channel volumes.

#include <cstdint>
#include <string>

#include "core/Log.h"
#include "engine/SoundEngineController.h"
#include "mixer/UnitParameters.h"

namespace engine {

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
        eq.SetParameterInt(mixer::eq_param::AType,
                           static_cast<int>(mixer::EqFilterType::LowPass48));
        eq.SetParameterFloat(mixer::eq_param::AFrequency, 22000.0f);
        eq.SetParameterFloat(mixer::eq_param::AGain, -30.0f);
        eq.SetParameterInt(mixer::eq_param::BType,
                           static_cast<int>(mixer::EqFilterType::HighPass48));
        eq.SetParameterFloat(mixer::eq_param::BFrequency, 20.0f);
        eq.SetParameterFloat(mixer::eq_param::BGain, -30.0f);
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
            unit.SetParameterFloat(mixer::lowpass_simple_param::Cutoff, 22000.0f);
        else
            unit.SetBypass(true);
    }
}

void SoundEngineController::InitRecorder() {
    _audioSystem->CreateCustomUnit(&SoundEngineController::RecorderDSPCallback, nullptr,
                                   &_recorderDSP);
    _audioSystem->CreateUnit(mixer::UnitType::Limiter, &_limiterDSP);
    _recorderDSP.SetBypass(true);
    _masterChannelGroup.AddUnit(0, _limiterDSP);
    _masterChannelGroup.AddUnit(0, _recorderDSP);
}

void SoundEngineController::InitStemTaps() {
    // Last in each channel's chain: what the channel adds to the master's mix. The taps
    // always run (a copy per block), so a take's first stem frames already hold the
    // latency's worth of audio from before it.
    TouchStemTaps();
    _stemDelayFrames.store(mixer::limiter_param::LatencyFrames(_sampleRate),
                           std::memory_order_relaxed);
    _stemTapDSPs.assign(_x, mixer::Unit());
    for (int i = 0; i < _x && i < kMaxStemChannels; ++i) {
        _audioSystem->CreateCustomUnit(&SoundEngineController::StemTapCallback,
                                       reinterpret_cast<void*>(static_cast<intptr_t>(i)),
                                       &_stemTapDSPs[i]);
        _channelGroups[i].AddUnit(0, _stemTapDSPs[i]);
    }
}

void SoundEngineController::ReleaseGraph() {
    // Every unit and group the constructor made goes, so engines built one after another
    // in one mixer do not pile up graphs. The output returns to the system's own group
    // (the mixer does not release the group it reads) unless a newer engine has taken it.
    _recorderDSP.SetBypass(true);
    for (auto& [type, unit] : _fxDSPs)
        unit.Release();
    for (auto& unit : _filterMixerDSPs)
        unit.Release();
    for (auto& unit : _stemTapDSPs)
        unit.Release();
    _limiterDSP.Release();
    _recorderDSP.Release();
    for (auto& g : _channelGroups)
        g.Release();
    if (_audioSystem->OutputGroup() == _masterChannelGroup)
        _audioSystem->SetOutputGroup(_audioSystem->MasterGroup());
    _masterChannelGroup.Release();
}

mixer::Unit SoundEngineController::FxUnit(FxType type) const {
    auto it = _fxDSPs.find(type);
    return it == _fxDSPs.end() ? mixer::Unit() : it->second;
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

}  // namespace engine
