// The performance effects on the master chain, stutter on the loop voices, pitch on the
// master group, the XY filter and the channel filters.

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/FrameClock.h"
#include "engine/SoundEngineController.h"
#include "mixer/UnitParameters.h"

namespace engine {

// Makes the frame number the id of this start and records it as the latest for its effect. The
// mask keeps the low 31 bits, so the id stays a non-negative int even when the counter outgrows
// one.
int SoundEngineController::NextFxId(FxType type) {
    const int id = static_cast<int>(core::FrameClock::Instance().FrameCount() &
                                    static_cast<uint64_t>(std::numeric_limits<int32_t>::max()));
    _lastFxId[type] = id;
    return id;
}

// Guards the stop methods that take an id: when an effect was started at frame 100 and again at
// frame 130, a stop with 100 is ignored and one with 130 works. Before the first start of a type
// nothing matches.
bool SoundEngineController::IsLatestFx(FxType type, int id) const {
    auto it = _lastFxId.find(type);
    return it != _lastFxId.end() && it->second == id;
}

int SoundEngineController::StartDelay(float delay, float feedback, float mix) {
    mixer::Unit u = _fxDSPs[FxType::Delay];
    u.SetParameterFloat(mixer::echo_param::Delay, delay);
    // The unit takes percent while callers pass 0 to 1. The wet level below maps the mix to
    // decibels: 0 gives -80, 0.5 about -6 and 1 about 0. The added 1 keeps the logarithm defined
    // at a mix of 0.
    u.SetParameterFloat(mixer::echo_param::Feedback, feedback * 100.0f);
    u.SetParameterFloat(mixer::echo_param::WetLevel,
                        20.0f * std::log10(mix * 100.0f * 100.0f + 1.0f) - 80.0f);
    u.SetBypass(false);
    return NextFxId(FxType::Delay);
}

void SoundEngineController::StopDelay(int id) {
    if (!IsLatestFx(FxType::Delay, id))
        return;
    mixer::Unit u = _fxDSPs[FxType::Delay];
    u.SetBypass(true);
    // The echo unit is reset as well as bypassed; the other bypassed effects here are only
    // bypassed.
    u.Reset();
}

int SoundEngineController::StartFlanger(float mix, float depth, float rate) {
    mixer::Unit u = _fxDSPs[FxType::Flanger];
    u.SetBypass(false);
    u.SetParameterFloat(mixer::flanger_param::Mix, mix);
    u.SetParameterFloat(mixer::flanger_param::Depth, depth);
    u.SetParameterFloat(mixer::flanger_param::Rate, rate);
    return NextFxId(FxType::Flanger);
}

void SoundEngineController::StopFlanger(int id) {
    if (IsLatestFx(FxType::Flanger, id))
        _fxDSPs[FxType::Flanger].SetBypass(true);
}

int SoundEngineController::StartTremolo(float frequency) {
    mixer::Unit u = _fxDSPs[FxType::Tremolo];
    u.SetParameterFloat(mixer::tremolo_param::Frequency, frequency);
    u.SetBypass(false);
    return NextFxId(FxType::Tremolo);
}

void SoundEngineController::StopTremolo(int id) {
    if (IsLatestFx(FxType::Tremolo, id))
        _fxDSPs[FxType::Tremolo].SetBypass(true);
}

int SoundEngineController::StartDistortion(float gain) {
    mixer::Unit u = _fxDSPs[FxType::Distortion];
    u.SetParameterFloat(mixer::distortion_param::Level, gain);
    u.SetBypass(false);
    return NextFxId(FxType::Distortion);
}

void SoundEngineController::StopDistortion(int id) {
    if (IsLatestFx(FxType::Distortion, id))
        _fxDSPs[FxType::Distortion].SetBypass(true);
}

// The filter is not switched by bypass here: starting lowers the cutoff and stopping returns it to
// LPF_MAX. With sweep only the goal is set, and TickFx moves the cutoff towards it.
int SoundEngineController::StartFilter(float lpfFreq, bool sweep) {
    mixer::Unit u = _fxDSPs[FxType::LPF];
    // Read back from the unit so that a sweep begins at the cutoff now in effect, even when an
    // earlier sweep was cut short.
    u.GetParameterFloat(mixer::lowpass_simple_param::Cutoff, &_lpfCurrent);
    if (sweep)
        _lpfGoal = lpfFreq;
    else
        u.SetParameterFloat(mixer::lowpass_simple_param::Cutoff, lpfFreq);
    _lpfLastSweep = sweep;
    return NextFxId(FxType::LPF);
}

void SoundEngineController::StopFilter(int id) {
    if (!IsLatestFx(FxType::LPF, id))
        return;
    mixer::Unit u = _fxDSPs[FxType::LPF];
    u.GetParameterFloat(mixer::lowpass_simple_param::Cutoff, &_lpfCurrent);
    // The release follows the way the last start worked: a swept filter glides open, a direct one
    // opens at once.
    if (_lpfLastSweep)
        _lpfGoal = LPF_MAX;
    else
        u.SetParameterFloat(mixer::lowpass_simple_param::Cutoff, LPF_MAX);
}

// Works like the filter, with the clock pitch in place of the cutoff and 1.0 as the resting value.
// A start without sweep also ends a glide still under way, because TickFx checks the flag.
int SoundEngineController::StartPitch(float pitch, bool sweep) {
    _pitchCurrent = _clockPitch;
    if (sweep)
        _pitchGoal = pitch;
    else
        SetClockPitch(pitch);
    _pitchLastSweep = sweep;
    return NextFxId(FxType::Pitch);
}

void SoundEngineController::StopPitch(int id) {
    if (!IsLatestFx(FxType::Pitch, id))
        return;
    _pitchCurrent = _clockPitch;
    if (_pitchLastSweep)
        _pitchGoal = 1.0f;
    else
        SetClockPitch(1.0f);
}

// Loops the first whole milliseconds of every loop voice until StopStutter restores the full
// length. The fraction is cut off: 125.9 gives 125. An id is returned even when the time is too
// short to change anything.
int SoundEngineController::StartStutter(float time) {
    const uint32_t t = time > 0.0f ? static_cast<uint32_t>(time) : 0u;
    // A region shorter than a millisecond would be empty: the loops play on unchanged.
    if (t >= 1) {
        // A tempo change waits for the release: its new voices were placed for positions the
        // stutter moves.
        _stutterHeld = true;
        CancelArmedSwitch();
        // Every loop takes the sync loop's place inside the first t ms. Each loop's own
        // position modulo t would be the same place only if t divided every loop's length;
        // with loops of different lengths (a 2-bar and a 4-bar loop under a dotted eighth)
        // it would leave them apart for good.
        uint32_t sync = 0;
        // When the sync position cannot be read, the voices still get the short region but are not
        // moved. Otherwise, with the sync loop at 1300 ms and a region of 125 ms, each goes to
        // 1300 % 125 = 50 ms.
        const bool synced =
            _syncLoopChannel.GetPosition(&sync, mixer::TimeUnit::Ms) == mixer::Result::Ok;
        for (int id = 0; id < _slots(); ++id) {
            if (_soundTypes[id] != SoundType::LOOP)
                continue;
            _channels[id].SetLoopPoints(0, mixer::TimeUnit::Ms, t, mixer::TimeUnit::Ms);
            if (synced)
                _channels[id].SetPosition(sync % t, mixer::TimeUnit::Ms);
        }
        // The click track is as long as the sync loop: it takes the same place.
        _metronomeVoice.SetLoopPoints(0, mixer::TimeUnit::Ms, t, mixer::TimeUnit::Ms);
        if (synced)
            _metronomeVoice.SetPosition(sync % t, mixer::TimeUnit::Ms);
    }
    return NextFxId(FxType::Stutter);
}

void SoundEngineController::StopStutter(int id) {
    if (!IsLatestFx(FxType::Stutter, id))
        return;
    _stutterHeld = false;
    for (int i = 0; i < _slots(); ++i) {
        if (_soundTypes[i] != SoundType::LOOP)
            continue;
        // The last frame is the length minus one: 96000 frames loop from 0 to 95999. The check for
        // 0 keeps the unsigned subtraction from wrapping to a huge end.
        const uint32_t end = LOOP_LEN[i] > 0 ? LOOP_LEN[i] - 1 : 0;
        _channels[i].SetLoopPoints(0, mixer::TimeUnit::PcmFrames, end, mixer::TimeUnit::PcmFrames);
    }
    // The click track's length is asked of its sound; if that fails or gives 0, its loop points
    // are left alone, which also avoids a wrapped end.
    uint32_t clickFrames = 0;
    if (_metronomeSound.GetLength(&clickFrames, mixer::TimeUnit::PcmFrames) == mixer::Result::Ok &&
        clickFrames > 0)
        _metronomeVoice.SetLoopPoints(0, mixer::TimeUnit::PcmFrames, clickFrames - 1,
                                      mixer::TimeUnit::PcmFrames);
}

void SoundEngineController::SetXYActive(bool isActive) {
    _fxDSPs[FxType::XYFilter].SetBypass(!isActive);
}

void SoundEngineController::SetXY(int /*fxId*/, float x, float y) {
    mixer::Unit u = _fxDSPs[FxType::XYFilter];
    // Squaring x gives finer control at low frequencies: 0 gives 10 Hz, 0.5 about 5508 Hz and 1
    // gives 22000 Hz. Resonance runs from 1 to 4 as y goes from 0 to 1.
    u.SetParameterFloat(mixer::lowpass_resonant_param::Cutoff, x * x * 21990.0f + 10.0f);
    u.SetParameterFloat(mixer::lowpass_resonant_param::Resonance, 3.0f * y + 1.0f);
}

void SoundEngineController::SetChannelFilter(int channel, float freq) {
    if (channel < 0 || channel >= _x)
        return;
    // Only the target is stored; TickChannelFilters moves the filter there over the next ticks,
    // which avoids a sudden jump.
    _filterMixerNewValues[channel] = freq;
}

// Advances the glides by one step per call. Each step covers a fixed share of the distance left,
// so a glide is fast at first and slows near its goal, and its duration depends on how often this
// is called.
void SoundEngineController::TickFx() {
    if (_pitchLastSweep && _pitchCurrent != _pitchGoal) {
        _pitchCurrent += (_pitchGoal - _pitchCurrent) * PITCH_SWEEP_SPEED;
        SetClockPitch(_pitchCurrent);
    }
    if (_lpfLastSweep && _lpfCurrent != _lpfGoal) {
        _lpfCurrent += (_lpfGoal - _lpfCurrent) * LPF_SWEEP_SPEED;
        _fxDSPs[FxType::LPF].SetParameterFloat(mixer::lowpass_simple_param::Cutoff, _lpfCurrent);
    }
    TickChannelFilters();
}

void SoundEngineController::TickChannelFilters() {
    for (int i = 0; i < _x; ++i) {
        float& oldV = _filterMixerOldValues[i];
        const float newV = _filterMixerNewValues[i];
        // Close enough counts as arrived: the value snaps to its target and the channel needs no
        // more updates until a new target is set.
        if (std::fabs(newV - oldV) < 0.01f) {
            oldV = newV;
            continue;
        }
        // Covers a tenth of the remaining distance: from 0 towards 1 the values run 0.1, 0.19,
        // 0.271.
        oldV += (newV - oldV) * 0.1f;
        const float v = oldV;
        float freqA = static_cast<float>(FILTER_MIXER_FREQ_A_MAX);
        float freqB = static_cast<float>(FILTER_MIXER_FREQ_B_MIN);
        // Only one of the two frequencies leaves its neutral setting, chosen by the sign. Here B
        // rises from its minimum near 0 to its maximum at 1; the power curve spreads the travel
        // over the exponent, and the +1 and -1 make both ends exact.
        if (v > 0.0f) {
            freqB =
                std::pow(static_cast<float>(FILTER_MIXER_FREQ_B_MAX - FILTER_MIXER_FREQ_B_MIN + 1),
                         std::sqrt(v)) +
                FILTER_MIXER_FREQ_B_MIN - 1;
        } else if (v < 0.0f) {
            // The mirror case: A falls from its maximum near 0 to its minimum at -1, where the
            // exponent is 0 and the power is 1. The root needs v to be at least -1, which Parse
            // ensures for performance files.
            freqA =
                std::pow(static_cast<float>(FILTER_MIXER_FREQ_A_MAX - FILTER_MIXER_FREQ_A_MIN + 1),
                         std::sqrt(v + 1.0f)) +
                FILTER_MIXER_FREQ_A_MIN - 1;
        }
        _filterMixerDSPs[i].SetParameterFloat(mixer::eq_param::AFrequency, freqA);
        _filterMixerDSPs[i].SetParameterFloat(mixer::eq_param::BFrequency, freqB);
    }
}

}  // namespace engine
