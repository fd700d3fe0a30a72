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

#include "core/Event.h"
#include "core/Task.h"
#include "engine/EngineTypes.h"
#include "engine/LaunchGrid.h"
#include "engine/TimingOptions.h"
#include "mixer/System.h"

namespace codec {
class Mp3FileWriter;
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

    // Recorder: the master mix is encoded to the temp record file while it plays.
    void StartRecord();
    // Completes only when the MP3 file is complete and closed.
    core::Task<void> StopRecord();

    // Read-only views for tests and diagnostics.
    bool IsReadyToPlay() const { return _isReadyToPlay; }
    bool LoopsStarted() const { return _loopsStarted; }
    int Beat() const { return _beat; }
    int Bpm() const { return _bpm; }
    int SampleRate() const { return _sampleRate; }
    LoopState GetLoopStateOf(int id) const { return GetLoopState(id); }
    // The beat clock in frames of the sync loop's sound since the loops started (or were
    // rewound), as of the last tick or press; and the clock frame a waiting loop launches
    // at (-1 when it does not wait).
    int64_t ClockFrame() const { return _clockFrame; }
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
    // The tap's sample conversion: multiply by 32767, truncate toward zero, saturate.
    static int16_t ToPcm16(float sample);

  private:
    // The mixer graph (SoundEngineGraph.cpp).
    void InitChannelGroups();
    void InitFilterMixer();
    void InitFXs();
    void InitRecorder();
    void FillChannelVol();
    void ReportUndecodedSounds();
    void TickMute();
    void ReleaseGraph();

    // The loop scheduler and the beat clock (LoopScheduler.cpp).
    void OnLoopStateChangedInternal(int id, LoopState state);
    void SetLoopPlaying(int id, bool playing);
    LoopState GetLoopState(int id) const;
    bool AllLoopsStopped() const;
    void RunAllLoops();
    void TickLoops();
    void TickBeat();
    // Quantised launches: the clock in frames (laps of the sync loop counted), where a
    // pressed loop launches, and its volume changes scheduled on that boundary's sample
    // once the boundary lies within the sync loop's current lap.
    void UpdateClock();
    void PlanLaunch(int id);
    void TryScheduleLaunch(int id);
    void CancelLaunch(int id);
    LaunchGrid Grid() const;
    int64_t StartWindowFrames() const;
    void FillLoopLen();
    void FillLoopPos();
    // Reads every slot's voice position into _voicePositions, all from one mixer block;
    // kNoPosition for a slot without a live voice.
    void ReadVoicePositions(mixer::TimeUnit unit);
    static constexpr uint32_t kNoPosition = UINT32_MAX;

    // Performance effects and channel filters (PerformanceEffects.cpp).
    void TickFx();
    void TickChannelFilters();
    int NextFxId(FxType type);
    bool IsLatestFx(FxType type, int id) const;

    // The recorder (Recorder.cpp).
    void ReportDspErrors();
    // Release during a recording: finishes its file in the background.
    void FinishRecordOnRelease();
    static core::Task<void> FinishReleasedRecord(std::shared_ptr<codec::Mp3FileWriter> writer);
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
    std::vector<bool> _slotLoaded;  // LoadNextSound has been called for the slot
    bool _released = false;
    TimingOptions _timing;

    // Recorder state, class-wide because the tap's callback is a plain function. The
    // main thread stores the writer before raising the flag and clears the flag before
    // it flushes and disposes the writer.
    static std::atomic<bool> _isRecording;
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
};

}  // namespace engine
