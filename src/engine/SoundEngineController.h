#pragma once
// The app's sound engine: a fixed mixer graph (master chain with the performance effects,
// a limiter and the recording tap; one group per mixer channel with a level meter and a
// two-band filter), one sound slot per pad, the loop scheduler locked to one beat clock,
// the performance effects and the MP3 recorder. One per main scene; main thread only
// (except the recording tap's callback, which runs on the mixer thread).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/StemFormat.h"
#include "core/Event.h"
#include "core/Task.h"
#include "engine/EngineTypes.h"
#include "engine/LaunchGrid.h"
#include "engine/LoopStretcher.h"
#include "engine/TimingOptions.h"
#include "mixer/Schedule.h"
#include "mixer/System.h"
#include "sync/DriftController.h"

namespace codec {
class Mp3FileWriter;
class StemFileWriter;
}  // namespace codec
namespace linksync {
class LinkSession;
}

namespace engine {

class SoundEngineController {
  public:
    // Class-wide arrays, replaced at each construction: they always describe the most
    // recently built engine. Read by index every frame by the launchpad screen.
    static std::vector<float> CHANNEL_VOL;
    static std::vector<float> LOOP_POS;
    static std::vector<uint32_t> LOOP_LEN;
    // Per pad, while its loop waits for its launch: the part of the wait still to go (1 at
    // the press, 0 at the launch); 0 for every other pad.
    static std::vector<float> LOOP_WAIT;

    static constexpr float SILENT_VOLUME = 0.00001f;
    static constexpr float FULL_VOLUME = 1.0f;
    static constexpr int32_t LOOP_START_WINDOW_MS = 200;
    static constexpr float SMOOTH_MUTE_SPEED = 0.1f;
    static constexpr float LPF_SWEEP_SPEED = 0.05f;
    static constexpr float LPF_MAX = 22000.0f;
    static constexpr float PITCH_SWEEP_SPEED = 0.08f;
    static constexpr int32_t FILTER_MIXER_FREQ_A_MIN = 100;
    static constexpr int32_t FILTER_MIXER_FREQ_A_MAX = 22000;
    static constexpr int32_t FILTER_MIXER_FREQ_B_MIN = 20;
    static constexpr int32_t FILTER_MIXER_FREQ_B_MAX = 14000;

    core::Event<int, LoopState> OnLoopStateChanged;
    core::Event<int, PadState> OnPadStateChanged;
    core::Event<int> OnBeat;
    // The tempo changed: every loop now plays at this percentage of the kit's tempo.
    core::Event<int> OnTempoChanged;

    SoundEngineController(int x, int y, int bpm);
    ~SoundEngineController();
    SoundEngineController(const SoundEngineController&) = delete;
    SoundEngineController& operator=(const SoundEngineController&) = delete;

    // Sound slots and the frame tick.
    int LoadNextSound(const std::vector<uint8_t>& data, int id, SoundType type);
    int LoadNextSound(const uint8_t* data, size_t size, int id, SoundType type);
    void Tick();
    void SetChannelVolume(int channel, float vol);
    void SetMasterVolume(float vol);
    void SmoothMute(bool mute);
    int GetChannelsNumber() const { return _x; }
    void Release();

    // Loops and one-shots.
    void PressLoop(int id);
    void PressOneshot(int id);
    void StopAll();

    // Performance effects, XY filter and channel filters. Each start returns its id (the
    // frame number); a stop acts only with the id of the latest start of that effect.
    void SetChannelFilter(int channel, float freq);
    int StartDelay(float delay, float feedback, float mix);
    int StartFlanger(float mix, float depth, float rate);
    int StartStutter(float time);
    int StartTremolo(float frequency);
    int StartDistortion(float gain);
    int StartFilter(float lpfFreq, bool sweep);
    int StartPitch(float pitch, bool sweep);
    void StopDelay(int id);
    void StopFlanger(int id);
    void StopStutter(int id);
    void StopTremolo(int id);
    void StopDistortion(int id);
    void StopFilter(int id);
    void StopPitch(int id);
    void SetXY(int fxId, float x, float y);
    void SetXYActive(bool isActive);

    // Timing options (quantisation, metronome, count-in, bar-locked takes, tempo); the
    // defaults change nothing.
    void SetTimingOptions(const TimingOptions& options);
    const TimingOptions& GetTimingOptions() const { return _timing; }
    // The metronome: a click track as long as the sync loop on a voice that runs in step
    // with the loops (started with them, rewound with them, stuttered and pitched with
    // them), in a group of its own that is heard beside the master, or in the master's mix
    // (and the recording) when metronomeRecorded. Heard while the clock runs and the
    // metronome is on, and during a count-in.
    mixer::Voice MetronomeVoice() const { return _metronomeVoice; }
    mixer::Group MetronomeGroup() const { return _metronomeGroup; }
    bool MetronomeAudible() const {
        return _metronomeLevel > 0.0f && _metronomeVoiceLevel == FULL_VOLUME;
    }

    // Tempo (TempoChange.cpp). A new tempo re-stretches every loop from the kit's own
    // samples on the workers while the old tempo plays on; the loops switch over together
    // at a bar line. The tempo playing, in percent of the kit's:
    int32_t TempoPercent() const { return (_tempo + 50) / 100; }
    // The same in hundredths of a percent (a tempo that follows a Link session's).
    int32_t TempoHundredths() const { return _tempo; }
    // The tempo the loops are being stretched to (the playing one when nothing is).
    int32_t TargetTempoPercent() const;
    int32_t TargetTempoHundredths() const;
    // Whether loops are being stretched (or wait for their bar line), and how far the
    // stretch is, 0..1.
    bool IsChangingTempo() const;
    // Whether the workers are stretching loops right now (the results are taken at a tick).
    bool IsStretching() const { return _stretch && !_stretch->Finished(); }
    double TempoChangeProgress() const;
    // Why the last tempo asked for was refused or could not be made; empty otherwise.
    const std::string& TempoError() const { return _tempoError; }
    // The tempo playing in beats per minute: the kit's at 100 %.
    double CurrentBpm() const;

    // Link (LinkSync.cpp, docs/sync.md): with TimingOptions::link the engine joins the Link
    // session of the local network: it proposes its tempo when it is the first peer,
    // follows the session's tempo (clamped to 50..200 % of the kit's), starts the loops on
    // the session's next bar line and keeps its bar lines on the session's by nudging the
    // master's rate within +-0.1 %.
    bool LinkEnabled() const;
    size_t LinkPeers() const;
    double LinkSessionTempo() const;  // 0 while Link is off
    // Why Link finds no peers (no multicast network, a build without Link); empty when
    // nothing stands in its way. The engine plays on either way.
    std::string LinkProblem() const;
    // The last note about the session's tempo (clamped to the kit's range); empty if none.
    const std::string& LinkMessage() const { return _linkMessage; }
    // The rate nudge now (1 +- 0.001), and the measured distance of the sync loop's bar
    // line from the session's (ms, positive when ahead; smoothed).
    double LinkRate() const { return _linkRate; }
    double LinkPhaseErrorMs() const { return _drift.SmoothedError() * 1000.0; }
    // Whether the output's clock lets the phase follow the session (a device or the null
    // driver; the manual driver of virtual time has none: tempo only).
    bool LinkPhaseLocked() const { return _linkPhaseLocked; }
    // The loops wait, paused, for the session's bar line (after the first press, or the
    // press that restarts them).
    bool LinkWaitingForBar() const { return _linkStartPending; }
    // Host time (Link's clock, us) and session beat of the sync loop's frame heard at the
    // end of the last block read, for measurements; 0 before the loops run.
    int64_t LinkHeardHostUs() const { return _linkHeardHostUs; }
    double LinkHeardEngineBeat() const { return _linkHeardEngineBeat; }
    linksync::LinkSession* LinkSessionOf() const { return _link.get(); }

    // Recorder: the master mix is encoded to the temp record file while it plays. With
    // countIn the take waits one bar with the metronome sounding, with barLockedRecording
    // it starts on the next bar line (docs/engine.md "Count-in and bar-locked takes"):
    // IsWaitingForTake() until it starts.
    void StartRecord();
    // Completes only when the MP3 file is complete and closed. Before the take has started
    // it cancels instead (CancelWaitingTake); a bar-locked take ends on the next bar line
    // first.
    core::Task<void> StopRecord();
    bool IsWaitingForTake() const { return _waitingForTake; }
    // A bar-locked take that was stopped plays on to its bar line.
    static bool IsTakeEnding() { return _takeEndPending.load(std::memory_order_relaxed); }
    bool IsCountingIn() const { return _waitingForTake && _waitIsCountIn; }
    // Ends the wait for a take without one: the temp record file is removed; false when no
    // take is waiting.
    bool CancelWaitingTake();
    // Presses closer than this to a bar line aim at the one after it: the switch must reach
    // the mixer before the line does.
    static constexpr int32_t kLineLeadMs = 100;
    // Lossless takes (docs/export.md): with stems on, each take also writes the master and
    // every mixer channel's post-fader signal (before the master chain, delayed by its
    // latency so that every file lines up with the master) as lossless files beside the
    // temp record, from the same blocks as the MP3. Off by default; a change holds from the
    // next StartRecord. A take whose lossless files cannot be written keeps its MP3.
    void SetRecordStems(bool on, codec::StemFormat format = codec::StemFormat::Flac24);
    bool RecordStems() const { return _recordStems; }
    // Channels beyond this many get no stem.
    static constexpr int kMaxStemChannels = 16;

    // Read-only views for tests and diagnostics.
    bool IsReadyToPlay() const { return _isReadyToPlay; }
    bool LoopsStarted() const { return _loopsStarted; }
    int Beat() const { return _beat; }
    int Bpm() const { return _bpm; }  // the kit's own tempo
    int SampleRate() const { return _sampleRate; }
    LoopState GetLoopStateOf(int id) const { return GetLoopState(id); }
    // The beat clock in frames of the sync loop's sound since the loops started (or were
    // rewound), as of the last tick or press; and the clock frame a waiting loop launches
    // at (-1 when it does not wait).
    int64_t ClockFrame() const { return _clockFrame; }
    // The beat clock as it is heard, for MIDI clock out: beats since the loops started at
    // the sync loop's frame heard at heardNs (steady clock; 0 without an output clock, as in
    // virtual time), and the tempo heard in beats per minute (the master's rate included:
    // the pitch effect and Link's nudge). False while the loops do not run (nor while they
    // wait for a Link session's bar line).
    struct HeardBeat {
        double beat = 0.0;
        int64_t heardNs = 0;
        double bpm = 0.0;
    };
    bool HeardBeatClock(HeardBeat* out) const;
    int64_t LaunchFrameOf(int id) const { return _launchAt[id]; }
    mixer::Voice SyncVoice() const { return _syncLoopChannel; }
    mixer::Group MasterGroup() const { return _masterChannelGroup; }
    mixer::Group ChannelGroup(int channel) const { return _channelGroups[channel]; }
    mixer::Unit FxUnit(FxType type) const;
    mixer::Unit ChannelFilterUnit(int channel) const { return _filterMixerDSPs[channel]; }
    mixer::Unit RecorderUnit() const { return _recorderDSP; }
    mixer::Voice VoiceOf(int id) const { return _channels[id]; }
    mixer::Sound SoundOf(int id) const { return _sounds[id]; }
    float ChannelFilterSmoothedValue(int channel) const { return _filterMixerOldValues[channel]; }
    static bool IsRecording() { return _isRecording.load(std::memory_order_acquire); }
    // The current or last recording's counts: blocks (and frames) the tap saw while
    // recording, and those handed to the MP3 writer; the writer's frames written to the
    // file. After StopRecord, all three agree unless blocks were lost.
    struct RecordCounts {
        uint64_t blocksMixed = 0;
        uint64_t blocksHanded = 0;
        uint64_t framesMixed = 0;
        uint64_t framesHanded = 0;
        uint64_t framesWritten = 0;
    };
    static RecordCounts GetRecordCounts();
    // A recording cut short by Release is still being finished in the background.
    static bool IsFinishingReleasedRecord() { return _releasedRecordsFinishing > 0; }
    // The process is about to end (main thread, after every engine was released): finishes
    // every recording's MP3 stream that is still open, here and now, whichever flow was
    // going to finish it (a take cut short by the release, a stop waiting out its tail),
    // so the file is complete; a writer another thread is finishing at that moment is
    // waited for. Returns how many recording files it saw closed.
    static int FinishRecordingsForExit();
    // Whether the recorder can take `frames` more stereo frames without dropping any (true
    // when not recording). Renders faster than real time wait on it.
    static bool RecorderHasRoomFor(size_t frames);
    // Why the MP3 writer of the recording in progress failed; empty while it works (or
    // nothing records). Offline renders stop at once rather than render on for nothing.
    static std::string RecorderFailure();

    // The recording tap's read callback (mixer thread).
    static mixer::Result RecorderDSPCallback(void* dspState, const float* inBuffer,
                                             float* outBuffer, unsigned length, int inChannels,
                                             int* outChannels);
    // A channel's stem tap, the last unit of its chain (mixer thread): passes the channel's
    // mix through and keeps it, delayed by the master chain's latency, for the recording
    // tap. dspState carries the channel's index.
    static mixer::Result StemTapCallback(void* dspState, const float* inBuffer, float* outBuffer,
                                         unsigned length, int inChannels, int* outChannels);
    // Why the lossless files of the take in progress cannot be written; empty while they
    // can (or none are written).
    static std::string StemsFailure();
    // The tap's sample conversion: multiply by 32767, truncate toward zero, saturate.
    static int16_t ToPcm16(float sample);

  private:
    // The mixer graph (SoundEngineGraph.cpp).
    void InitChannelGroups();
    void InitFilterMixer();
    void InitFXs();
    void InitRecorder();
    void InitStemTaps();
    static void TouchStemTaps();
    void FillChannelVol();
    void ReportUndecodedSounds();
    void TickMute();
    void ReleaseGraph();

    // The loop scheduler and the beat clock (LoopScheduler.cpp).
    void OnLoopStateChangedInternal(int id, LoopState state);
    void SetLoopPlaying(int id, bool playing);
    LoopState GetLoopState(int id) const;
    bool AllLoopsStopped() const;
    // at: the loops start paused and unpause there (the session's bar line); else at once.
    void RunAllLoops(const mixer::Schedule* at = nullptr);
    void TickLoops();
    void TickBeat();
    // Quantised launches: the clock in frames (laps of the sync loop counted), where a
    // pressed loop launches, and its volume changes scheduled on that boundary's sample
    // once the boundary lies within the sync loop's current lap.
    void UpdateClock();
    void PlanLaunch(int id);
    void TryScheduleLaunch(int id);
    void CancelLaunch(int id);
    // After a tempo switch: the clock reads the sync loop's new length from syncPosition
    // on, and waiting loops are planned again on the new bars.
    void ResyncClockAfterTempoSwitch(uint32_t syncPosition);
    LaunchGrid Grid() const;
    int64_t StartWindowFrames() const;
    void FillLoopLen();
    void FillLoopPos();
    // Reads every slot's voice position into _voicePositions, all from one mixer block;
    // kNoPosition for a slot without a live voice.
    void ReadVoicePositions(mixer::TimeUnit unit);
    static constexpr uint32_t kNoPosition = UINT32_MAX;

    // The metronome (Metronome.cpp).
    void InitMetronome();
    // Starts the click voice at position 0 (with the loops, or alone for a count-in
    // without a clock); false when no loop sample loaded.
    bool StartMetronomeVoice(const mixer::Schedule* at = nullptr);
    // The click track for the sound the sync loop plays now (Metronome.cpp).
    bool MakeClickTrack(int sync, mixer::Sound* sound);
    // A tempo change at a bar line: the click track for the new sync loop, on a voice that
    // starts on the switch's sample while the old one pauses there; finished or cancelled
    // with the loops' switch. RebuildClickTrack: after a switch while no loop was heard.
    bool ArmClickTrackSwitch(int sync, uint32_t position, const mixer::Schedule& at);
    void FinishClickTrackSwitch();
    void CancelClickTrackSwitch();
    void RebuildClickTrack(uint32_t syncPosition);
    // Level and routing after any change of the options, the clock or a count-in.
    void UpdateMetronome();
    void TickMetronome();
    void ReleaseMetronome();
    // The master's pitch, mirrored on the metronome's own output.
    void SetClockPitch(float pitch);
    int SyncLoopSoundId() const;

    // Link (LinkSync.cpp).
    void TickLink();
    void StopLink();
    void StartLinkClockVoice();
    // The first press with Link: the loops start paused and unpause on the session's next
    // bar line (a change scheduled on the Link clock voice); false when it cannot be placed.
    bool PlanLoopsStartOnSessionBar(mixer::Schedule* at);
    void FollowSessionPhase();
    void SyncStartStop();

    // Performance effects and channel filters (PerformanceEffects.cpp).
    void TickFx();
    void TickChannelFilters();
    int NextFxId(FxType type);
    bool IsLatestFx(FxType type, int id) const;

    // Tempo (TempoChange.cpp).
    // Tempos in hundredths of a percent of the kit's (10000: its own).
    static constexpr int32_t kWholeTempo = 10000;
    void RequestTempo(int32_t hundredths);
    void StartStretch(int32_t hundredths);
    void SetTimingTempo(int32_t hundredths);
    void TickTempo();
    void TakeStretchResults();
    bool SwitchTempoNow();
    // Loops playing: the new voices start paused at their next bar's place and are
    // unpaused, and the old ones paused, on the sync loop's next bar line (scheduled mixer
    // changes); once the new sync voice runs, FinishArmedSwitch makes them the loops.
    void ArmSwitch();
    void FinishArmedSwitch();
    void CancelArmedSwitch();
    void AdoptNextSounds();
    // A voice of loop `id` playing `sound` for a tempo switch: paused, at `position`; not set
    // (IsSet false) when the mixer has no voice for it.
    mixer::Voice StartTempoVoice(int id, const mixer::Sound& sound, uint32_t position);
    void FailTempo(const std::string& why);
    void ReleaseTempoSounds();
    mixer::Sound PlayingSound(int id) const;
    // The sync loop's slot (-1 before loops start).
    int SyncSlot() const;

    // The recorder (Recorder.cpp).
    void ReportDspErrors();
    // Raises the recording flag and opens the tap: the take starts with the next block.
    void BeginTake();
    // Count-in and bar-locked takes (RecordTiming.cpp).
    bool StartTakeTiming();  // true when the take waits for its line
    void RestartCountInFromZero();
    void TickTakeTiming();
    bool ScheduleBarLockedEnd();             // true when the take ends at a bar line to come
    uint64_t BarLine(uint64_t index) const;  // bar line `index` of the click voice (may wrap)
    uint64_t NextBarLineFrom(uint64_t from) const;
    uint64_t LineLeadFrames() const;
    bool ClickVoicePosition(uint32_t* position) const;
    void FollowLine(uint32_t position, uint64_t distance);
    void DropPendingTake();
    // Release during a recording: finishes its file in the background.
    void FinishRecordOnRelease();
    static core::Task<void> FinishReleasedRecord(std::shared_ptr<codec::Mp3FileWriter> writer,
                                                 std::shared_ptr<codec::StemFileWriter> stems);
    // Finishes a take's lossless files on a worker; a failure is logged (the MP3 stands).
    static core::Task<void> FinishStems(std::shared_ptr<codec::StemFileWriter> stems);
    // A new writer of this take's lossless files, or none (stems off, or it cannot start).
    std::shared_ptr<codec::StemFileWriter> MakeStemWriter();
    static void WaitUntilTapIdle();

    int _slots() const { return _x * _y; }

    int32_t _bpm = 0;
    int32_t _x = 0;
    int32_t _y = 0;
    mixer::System* _audioSystem = nullptr;
    std::vector<mixer::Sound> _sounds;
    std::vector<mixer::Voice> _channels;
    std::vector<SoundType> _soundTypes;
    std::vector<mixer::Group> _channelGroups;
    mixer::Group _masterChannelGroup;
    std::vector<mixer::Unit> _channelGroupsMeterDsp;
    bool _isReadyToPlay = false;
    int32_t _initializedSoundsNumber = 0;
    std::vector<bool> _currentLoopsStates;
    std::vector<bool> _targetLoopsStates;
    bool _loopsStarted = false;
    int32_t _beat = 0;
    mixer::Voice _syncLoopChannel;
    int32_t _syncLoopId = -1;
    uint32_t _syncLoopFrames = 0;
    int32_t _syncLoopRate = 0;
    int64_t _clockLaps = 0;
    uint32_t _clockLastPosition = 0;
    int64_t _clockFrame = 0;
    std::vector<int64_t> _launchAt;    // clock frame a waiting loop launches at, else -1
    std::vector<int64_t> _launchFrom;  // clock frame it was pressed at
    std::vector<bool> _launchScheduled;
    std::vector<uint32_t> _voicePositions;  // allocated once: Tick reads into it
    int32_t _sampleRate = 0;
    float _targetMasterVolume = 1.0f;
    float _savedMasterVolume = 1.0f;

    std::map<FxType, mixer::Unit> _fxDSPs;
    std::map<FxType, int32_t> _lastFxId;
    bool _lpfLastSweep = false;
    float _lpfGoal = LPF_MAX;
    float _lpfCurrent = LPF_MAX;
    bool _pitchLastSweep = false;
    float _pitchGoal = 1.0f;
    float _pitchCurrent = 1.0f;
    std::vector<mixer::Unit> _filterMixerDSPs;
    std::vector<float> _filterMixerNewValues;
    std::vector<float> _filterMixerOldValues;

    mixer::Unit _recorderDSP;
    mixer::Unit _limiterDSP;
    std::vector<mixer::Unit> _stemTapDSPs;  // one per channel, each its chain's last unit
    bool _recordStems = false;
    codec::StemFormat _stemFormat = codec::StemFormat::Flac24;
    std::vector<bool> _slotLoaded;  // LoadNextSound has been called for the slot
    bool _released = false;
    TimingOptions _timing;
    mixer::Group _metronomeOutGroup;  // side output: heard, never recorded
    mixer::Group _metronomeGroup;     // below _metronomeOutGroup, or the master when recorded
    mixer::Sound _metronomeSound;
    mixer::Voice _metronomeVoice;
    float _metronomeLevel = 0.0f;       // the group's volume: the switch and its volume
    float _metronomeVoiceLevel = 0.0f;  // the voice's: full while the clock runs
    bool _metronomeInMaster = false;
    float _metronomeMute = 1.0f;  // follows SmoothMute like the master's volume
    // The take's line: the click voice's frames from where it was to the line, and how far
    // it has moved since (read every frame); the tap's switch is scheduled within one lap.
    struct Line {
        uint64_t distance = 0;
        uint64_t elapsed = 0;
        uint32_t lastPosition = 0;
        bool scheduled = false;
    };
    Line _line;
    bool _waitingForTake = false;
    bool _waitIsCountIn = false;
    bool _countInVoicePending = false;  // no clock: the click voice starts at the next tick
    bool _countInClicks = false;
    int _clickTrackRate = 0;
    uint64_t _loopsStartFrame = UINT64_MAX;  // the frame the loops last started or rewound
    uint32_t _clickTrackFrames = 0;
    // The click track waiting for an armed tempo switch.
    mixer::Sound _armedClickSound;
    mixer::Voice _armedClickVoice;
    uint32_t _armedClickFrames = 0;
    int _clickTrackBars = 1;

    // Tempo. _stretched[id] is the sound a loop plays at the current tempo (invalid at
    // 100 %: the kit's own); _nextSounds are the loops stretched to _nextTempo, waiting for
    // their bar line.
    int32_t _tempo = kWholeTempo;  // hundredths of a percent, as are the three below
    int32_t _tempoRate = 44100;    // the loops' sample rate, in which bars are counted
    int32_t _queuedTempo = 0;      // asked for while a stretch runs; 0: none
    int32_t _stretchTempo = 0;
    std::shared_ptr<LoopStretcher::Batch> _stretch;
    std::vector<mixer::Sound> _stretched;
    std::vector<mixer::Sound> _nextSounds;
    std::vector<uint32_t> _nextLengths;
    int32_t _nextTempo = 0;
    bool _nextReady = false;
    bool _stutterHeld = false;
    bool _switchArmed = false;
    std::vector<mixer::Voice> _armedVoices;
    std::vector<uint32_t> _armedPositions;
    int _armedSync = -1;
    std::string _tempoError;

    // Link. The clock voice is a silent loop of the output's rate in the master group that
    // runs while Link is on: what the first press's start is scheduled against.
    std::unique_ptr<linksync::LinkSession> _link;
    linksync::DriftController _drift;
    double _linkRate = 1.0;
    float _clockPitch = 1.0f;  // the pitch effect's share of the master's pitch
    double _linkFollowedBpm = 0.0;
    std::string _linkMessage;
    bool _linkPhaseLocked = false;
    bool _linkStartPending = false;  // the loops wait, paused, for the session's bar line
    int64_t _linkStartHostUs = 0;    // that bar line, on Link's clock
    // Start/stop sync: whether it is on, the loops' state and the session's as last seen.
    bool _linkStartStopOn = false;
    bool _linkWasPlaying = false;
    bool _linkSessionPlaying = false;
    int32_t _linkAskedTempo = 0;  // the tempo last proposed to or taken from the session
    mixer::Sound _linkClockSound;
    mixer::Voice _linkClockVoice;
    uint32_t _linkClockFrames = 0;
    int64_t _positionsOutputNs = 0;  // when the positions read last leave the output
    int64_t _linkLastTickNs = 0;
    int64_t _linkHeardHostUs = 0;
    double _linkHeardEngineBeat = 0.0;

    // Recorder state, class-wide because the tap's callback is a plain function. The
    // main thread stores the writer before raising the flag and clears the flag before
    // it flushes and disposes the writer.
    static std::atomic<bool> _isRecording;
    // A bar-locked stop waits for its bar line (main thread; class-wide so the stop's flow
    // never reads a released engine).
    static std::atomic<bool> _takeEndPending;
    static std::atomic<codec::Mp3FileWriter*> _lameMp3FileWriterPtr;
    static std::shared_ptr<codec::Mp3FileWriter> _lameMp3FileWriter;
    // Conversion buffer of the tap, sized on the main thread before recording starts so
    // the mixer thread never allocates.
    static std::vector<uint8_t> _recordBlockBuffer;
    // Blocks the tap failed to hand over; counted on the mixer thread, logged on the main.
    static std::atomic<uint32_t> _dspErrors;
    // Tap calls under way on the mixer thread.
    static std::atomic<int> _tapBusy;
    // This recording's blocks as the tap saw them while recording, and those (and their
    // frames) handed to the writer whole; counted on the mixer thread, lock-free.
    static std::atomic<uint64_t> _tapBlocks;
    static std::atomic<uint64_t> _handedBlocks;
    static std::atomic<uint64_t> _tapFrames;
    static std::atomic<uint64_t> _handedFrames;
    // The engine whose recording runs, if any (main thread).
    static const SoundEngineController* _recordingEngine;
    static int _releasedRecordsFinishing;
    // Every recording's writer, while something still holds it (main thread).
    static std::vector<std::weak_ptr<codec::Mp3FileWriter>> _openWriters;
    uint32_t _dspErrorsReported = 0;
    // The lossless files of the take in progress (or the last), set like the MP3 writer:
    // the pointer the tap reads before the flag is raised.
    static std::atomic<codec::StemFileWriter*> _stemWriterPtr;
    static std::shared_ptr<codec::StemFileWriter> _stemWriter;
    static std::vector<std::weak_ptr<codec::StemFileWriter>> _openStemWriters;
    // Stems the writer takes (channels 0 .. n - 1), and the frames a stem is delayed by.
    static std::atomic<int> _stemChannels;
    static std::atomic<int> _stemDelayFrames;
    const codec::StemFileWriter* _stemFailureReported = nullptr;
};

}  // namespace engine
