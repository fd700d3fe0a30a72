// Tempo and phase sync with a Link session (docs/sync.md). The session's tempo reaches the
// loops through the tempo change (a stretch to hundredths of a percent of the kit's); the
// first press starts the loops on the session's next bar line, scheduled on a silent clock
// voice; from then on, every tick compares the bar phase of the sync loop's frame heard at
// the end of the last block with the session's phase at that host time and nudges the
// master's rate (within +-0.1 %, a small step a second) so the bar lines stay together.
// Main thread only: the session is read here, never on the mixer thread.

#include <chrono>
#include <cmath>
#include <vector>

#include "core/Log.h"
#include "engine/LaunchGrid.h"
#include "engine/LinkTempo.h"
#include "engine/SoundEngineController.h"
#include "sync/LinkSession.h"

namespace engine {

namespace {

constexpr double kClockVoiceSeconds = 16.0;  // longer than two bars at 50 % of 60 bpm
// Tempos this close play the same bars: the nudge can hold them together.
constexpr double kComparableTempo = 0.002;
// How long after the bar line the loops wait for counts as running (a block or two).
constexpr int64_t kStartedAfterUs = 30000;

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool SoundEngineController::LinkEnabled() const {
    return _link && _link->IsEnabled();
}

size_t SoundEngineController::LinkPeers() const {
    return _link ? _link->NumPeers() : 0;
}

double SoundEngineController::LinkSessionTempo() const {
    return _link ? _link->Tempo() : 0.0;
}

std::string SoundEngineController::LinkProblem() const {
    if (_link)
        return _link->Problem();
    if (!linksync::LinkSession::Available())
        return "this build has no Ableton Link (LOOPGRID_LINK=OFF)";
    return {};
}

void SoundEngineController::StopLink() {
    if (!_link)
        return;
    _link.reset();
    _linkClockVoice.Stop();
    _linkClockSound.Release();
    _linkClockVoice = mixer::Voice();
    _drift.Reset();
    _linkPhaseLocked = false;
    _linkStartPending = false;
    _linkStartStopOn = false;
    _linkFollowedBpm = 0.0;
    _linkMessage.clear();
    if (_linkRate != 1.0 && !_released) {
        _linkRate = 1.0;
        SetClockPitch(_clockPitch);
    }
    _linkRate = 1.0;
    core::Log::Info("Link: off");
}

void SoundEngineController::StartLinkClockVoice() {
    if (_linkClockSound.IsValid() || _sampleRate <= 0)
        return;
    _linkClockFrames = static_cast<uint32_t>(kClockVoiceSeconds * _sampleRate);
    std::vector<int16_t> silence(_linkClockFrames, 0);
    if (_audioSystem->CreateSoundFromPcm(std::move(silence), 1, _sampleRate, true,
                                         &_linkClockSound) != mixer::Result::Ok)
        return;
    if (_audioSystem->PlaySound(_linkClockSound, _masterChannelGroup, false, &_linkClockVoice) !=
        mixer::Result::Ok) {
        _linkClockSound.Release();
        return;
    }
    _linkClockVoice.SetPriority(mixer::kMostImportantVoicePriority);
    _linkClockVoice.SetVolume(SILENT_VOLUME);
}

bool SoundEngineController::PlanLoopsStartOnSessionBar(mixer::Schedule* at) {
    if (!_link || !_linkClockSound.IsValid() || _linkClockFrames == 0)
        return false;
    uint32_t pos = 0;
    int64_t heardNs = 0;
    if (_audioSystem->GetVoicePositions(&_linkClockVoice, 1, &pos, mixer::TimeUnit::PcmFrames,
                                        &heardNs) != mixer::Result::Ok ||
        heardNs == 0)
        return false;  // no output clock (virtual time), or the voice has not run yet
    // The frame at `pos` is heard at `host`; the bar line at least kLineLeadMs after it, so
    // the change reaches the mixer before the line does.
    const int64_t host = _link->HostTimeOfSteady(heardNs);
    const double beat = _link->BeatAtTime(host + int64_t{kLineLeadMs} * 1000);
    const double q = linksync::LinkSession::kQuantum;
    const int64_t barHost = _link->TimeAtBeat(std::ceil(beat / q) * q);
    const double framesPerSecond = _sampleRate * _clockPitch * _linkRate;
    const auto ahead =
        static_cast<int64_t>(std::llround((barHost - host) * 1e-6 * framesPerSecond));
    if (ahead < 0 || ahead >= _linkClockFrames)
        return false;
    at->reference = _linkClockVoice;
    at->position = static_cast<uint32_t>((pos + ahead) % _linkClockFrames);
    // Arriving late applies at once rather than a lap of the clock voice later.
    at->lateFrames = _linkClockFrames / 2;
    _drift.Reset();
    _linkLastTickNs = 0;
    _linkStartPending = true;
    _linkStartHostUs = barHost;
    core::Log::Info("Link: the loops start on the session's bar line in " +
                    std::to_string((barHost - _link->HostNowUs()) / 1000) + " ms");
    return true;
}

void SoundEngineController::TickLink() {
    if (!_timing.link || _released) {
        StopLink();
        return;
    }
    if (!_link) {
        // Alone, the session is ours: it starts at the tempo playing.
        _link = std::make_unique<linksync::LinkSession>(_bpm * TargetTempoHundredths() / 10000.0);
        _link->Enable(true);
        _linkAskedTempo = TargetTempoHundredths();
        _linkFollowedBpm = _link->Tempo();
        const std::string problem = _link->Problem();
        if (problem.empty())
            core::Log::Info("Link: on");
        else
            core::Log::Warning("Link: on, but " + problem);
    }
    if (!_isReadyToPlay)
        return;
    if (!_loopsStarted)
        StartLinkClockVoice();

    // The player chose another tempo here: it is proposed to every peer.
    const int32_t target = TargetTempoHundredths();
    if (target != _linkAskedTempo && _tempoError.empty()) {
        _link->SetTempo(_bpm * target / 10000.0);
        _linkAskedTempo = target;
        _linkFollowedBpm = _link->Tempo();
    }
    // A peer set the session's tempo: the loops follow it.
    const double session = _link->Tempo();
    if (std::abs(session - _linkFollowedBpm) > 1e-6) {
        _linkFollowedBpm = session;
        const LinkTempo t = LinkTempo::For(session, _bpm);
        if (t.clamped && t.message != _linkMessage)
            core::Log::Warning(t.message);
        _linkMessage = t.clamped ? t.message : std::string();
        _linkAskedTempo = t.hundredths;
        if (t.hundredths != target) {
            TimingOptions options = _timing;
            options.tempoPercent = (t.hundredths + 50) / 100;
            options.tempoHundredths = t.hundredths;
            SetTimingOptions(options);
        }
    }
    SyncStartStop();
    if (_loopsStarted && _beat != -1)
        FollowSessionPhase();
}

void SoundEngineController::SyncStartStop() {
    const bool playing = _loopsStarted && _beat != -1;
    if (_timing.linkStartStop != _linkStartStopOn) {
        _linkStartStopOn = _timing.linkStartStop;
        _link->EnableStartStopSync(_linkStartStopOn);
        // Switched on, it joins as things are: a session that plays is not stopped just
        // because nothing plays here yet.
        _linkWasPlaying = playing;
        _linkSessionPlaying = _link->IsPlaying();
    }
    if (!_linkStartStopOn)
        return;
    if (playing != _linkWasPlaying) {
        // The loops started (from the bar line they wait for) or every loop stopped here.
        _linkWasPlaying = playing;
        _link->SetPlaying(playing,
                          playing && _linkStartPending ? _linkStartHostUs : _link->HostNowUs());
        _linkSessionPlaying = playing;
        return;
    }
    const bool session = _link->IsPlaying();
    if (session == _linkSessionPlaying)
        return;
    _linkSessionPlaying = session;
    if (!session && playing) {
        // A peer stopped the session. (A peer starting it starts nothing: which loops would
        // play is the player's choice; the next press starts on the session's bar line.)
        core::Log::Info("Link: a peer stopped the session; every loop stops");
        StopAll();
        _linkWasPlaying = false;
    }
}

void SoundEngineController::FollowSessionPhase() {
    const int64_t nowNs = SteadyNowNs();
    const double dt = _linkLastTickNs == 0 ? 0.0 : (nowNs - _linkLastTickNs) * 1e-9;
    _linkLastTickNs = nowNs;
    _linkPhaseLocked = _positionsOutputNs != 0;
    if (!_linkPhaseLocked || _syncLoopId < 0 || _syncLoopFrames == 0)
        return;
    const uint32_t pos = _voicePositions[_syncLoopId];
    if (pos == kNoPosition)
        return;
    const double bar = LaunchGrid::BarFrames(_syncLoopFrames, _syncLoopRate, CurrentBpm());
    if (bar <= 0.0)
        return;
    const double q = linksync::LinkSession::kQuantum;
    const double enginePhase = std::fmod(static_cast<double>(pos), bar) / bar * q;
    const int64_t host = _link->HostTimeOfSteady(_positionsOutputNs);
    // The loops run once the frame heard is past the bar line they wait for (a position
    // read just after a rewind can still be the old one).
    if (_linkStartPending && host >= _linkStartHostUs + kStartedAfterUs)
        _linkStartPending = false;
    if (!_linkStartPending) {
        _linkHeardHostUs = host;
        _linkHeardEngineBeat = enginePhase;
    }
    const double sessionBpm = _link->Tempo();
    double diff = enginePhase - _link->PhaseAtTime(host);
    diff -= q * std::floor(diff / q + 0.5);  // -2..2 beats: ahead or behind, the nearer way
    // Before the scheduled start the loops stand at their first frame; while the loops are
    // being stretched, or the session's tempo is beyond the kit's range, the two clocks run
    // at different tempos and no nudge can hold them.
    const bool waitingForStart = _linkStartPending;
    const bool comparable = !IsChangingTempo() && sessionBpm > 0.0 &&
                            std::abs(CurrentBpm() / sessionBpm - 1.0) < kComparableTempo;
    double rate = 1.0;
    if (waitingForStart || !comparable)
        _drift.Reset();
    else
        rate = _drift.Update(diff * 60.0 / sessionBpm, std::min(dt, 0.2));
    if (rate != _linkRate) {
        _linkRate = rate;
        SetClockPitch(_clockPitch);
    }
}

}  // namespace engine
