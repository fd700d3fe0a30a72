// The recorder: the recording tap at the end of the master chain hands every block of the
// mix, as 16-bit PCM, to an MP3 writer that encodes on its own worker; with stems on, the
// same block of the master and of every channel's stem tap goes to a writer of lossless
// files.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "codec/Mp3FileWriter.h"
#include "codec/StemFileWriter.h"
#include "core/Async.h"
#include "core/Log.h"
#include "engine/SoundEngineController.h"
#include "recordings/RecordsListTools.h"

namespace engine {

std::atomic<bool> SoundEngineController::_isRecording{false};
std::atomic<codec::Mp3FileWriter*> SoundEngineController::_lameMp3FileWriterPtr{nullptr};
std::shared_ptr<codec::Mp3FileWriter> SoundEngineController::_lameMp3FileWriter;
std::vector<uint8_t> SoundEngineController::_recordBlockBuffer;
std::atomic<uint32_t> SoundEngineController::_dspErrors{0};
std::atomic<int> SoundEngineController::_tapBusy{0};
std::atomic<uint64_t> SoundEngineController::_tapBlocks{0};
std::atomic<uint64_t> SoundEngineController::_handedBlocks{0};
std::atomic<uint64_t> SoundEngineController::_tapFrames{0};
std::atomic<uint64_t> SoundEngineController::_handedFrames{0};
const SoundEngineController* SoundEngineController::_recordingEngine = nullptr;
int SoundEngineController::_releasedRecordsFinishing = 0;
std::vector<std::weak_ptr<codec::Mp3FileWriter>> SoundEngineController::_openWriters;
std::atomic<codec::StemFileWriter*> SoundEngineController::_stemWriterPtr{nullptr};
std::shared_ptr<codec::StemFileWriter> SoundEngineController::_stemWriter;
std::vector<std::weak_ptr<codec::StemFileWriter>> SoundEngineController::_openStemWriters;
std::atomic<int> SoundEngineController::_stemChannels{0};
std::atomic<int> SoundEngineController::_stemDelayFrames{0};

namespace {

// Largest block the tap converts in one piece; bigger blocks are converted in chunks. The
// mixer's blocks are never larger.
constexpr size_t kMaxTapFrames = 8192;
// Longest stem delay: the limiter's look-ahead at the highest rate, with room to spare.
constexpr int kMaxStemDelayFrames = 1024;

// What each channel's stem tap kept of the block being mixed, for the recording tap of the
// same block. Written and read on the mixer thread only. Class-wide like the tap itself:
// only the engine whose master the mixer plays runs its taps.
struct StemTapState {
    float staged[2 * kMaxTapFrames];
    float delay[2 * kMaxStemDelayFrames];
    int delayPos = 0;
    bool fresh = false;  // staged holds this block
};
StemTapState g_stemTaps[SoundEngineController::kMaxStemChannels];
const float g_silence[2 * kMaxTapFrames] = {};
std::once_flag g_stemTapsTouched;

}  // namespace

void SoundEngineController::ReportDspErrors() {
    if (codec::StemFileWriter* stems = _stemWriterPtr.load(std::memory_order_acquire);
        stems && stems->Failed() && _stemFailureReported != stems) {
        _stemFailureReported = stems;
        core::Log::Error("the lossless files of this take cannot be written: " +
                         stems->FailureText() + "; the MP3 goes on without them");
    }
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
    codec::StemFileWriter* stems = _stemWriterPtr.load(std::memory_order_acquire);
    const bool stemsRoom = !stems || stems->Failed() || stems->FreeFrames() >= frames;
    return !writer || writer->Failed() || (writer->FreeBytes() >= frames * 4 && stemsRoom);
}

std::string SoundEngineController::StemsFailure() {
    codec::StemFileWriter* stems = _stemWriterPtr.load(std::memory_order_acquire);
    return stems && stems->Failed() ? stems->FailureText() : std::string();
}

void SoundEngineController::TouchStemTaps() {
    // Once, before any stem tap exists: the taps' memory is made resident here, so the
    // mixer thread never takes a page fault on its first blocks.
    std::call_once(g_stemTapsTouched, [] {
        for (auto& tap : g_stemTaps) {
            std::fill(std::begin(tap.staged), std::end(tap.staged), 0.0f);
            std::fill(std::begin(tap.delay), std::end(tap.delay), 0.0f);
        }
    });
}

void SoundEngineController::SetRecordStems(bool on, codec::StemFormat format) {
    _recordStems = on;
    _stemFormat = format;
}

std::shared_ptr<codec::StemFileWriter> SoundEngineController::MakeStemWriter() {
    // Files of an earlier take of this process never join this one.
    recordings::RecordsListTools::RemoveTempStems();
    if (!_recordStems)
        return nullptr;
    const int channels = std::min<int>(_x, kMaxStemChannels);
    try {
        return std::make_shared<codec::StemFileWriter>(
            recordings::RecordsListTools::GetTempStemAbsFilenames(
                channels, codec::StemExtension(_stemFormat)),
            _sampleRate, _stemFormat);
    } catch (const std::exception& e) {
        core::Log::Error(std::string("the take is recorded without its lossless files: ") +
                         e.what());
        return nullptr;
    }
}

std::string SoundEngineController::RecorderFailure() {
    if (!IsRecording())
        return {};
    codec::Mp3FileWriter* writer = _lameMp3FileWriterPtr.load(std::memory_order_acquire);
    return writer && writer->Failed() ? writer->FailureText() : std::string();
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
    // A new file of this process's own, never a link or another's file; a failure here
    // (the file cannot be created) means the recording does not start, and leaves no file.
    const int fd = recordings::RecordsListTools::CreateTempRecordFile();
    std::shared_ptr<codec::Mp3FileWriter> writer;
    try {
        writer = std::make_shared<codec::Mp3FileWriter>(fd, path, format, 256);
    } catch (...) {
        recordings::RecordsListTools::RemoveTempRecord();
        throw;
    }
    if (_recordBlockBuffer.size() < kMaxTapFrames * 8 * 2)
        _recordBlockBuffer.assign(kMaxTapFrames * 8 * 2, 0);
    std::shared_ptr<codec::StemFileWriter> stems = MakeStemWriter();
    _stemChannels.store(stems ? static_cast<int>(stems->Paths().size()) - 1 : 0,
                        std::memory_order_relaxed);
    _stemWriterPtr.store(stems.get(), std::memory_order_release);
    _stemWriter = stems;
    if (stems) {
        std::erase_if(_openStemWriters, [](const auto& w) { return w.expired(); });
        _openStemWriters.push_back(stems);
    }
    // The pointer the tap reads first, then the writer it keeps alive: the previous writer
    // may only go once nothing can reach it any more.
    _lameMp3FileWriterPtr.store(writer.get(), std::memory_order_release);
    _lameMp3FileWriter = writer;
    std::erase_if(_openWriters, [](const auto& w) { return w.expired(); });
    _openWriters.push_back(writer);
    _recordingEngine = this;
    // Recording is off: the tap counts nothing until the flag below is raised.
    for (auto* count : {&_tapBlocks, &_handedBlocks, &_tapFrames, &_handedFrames})
        count->store(0, std::memory_order_relaxed);
    if (StartTakeTiming())
        return;
    BeginTake();
}

void SoundEngineController::BeginTake() {
    _isRecording.store(true, std::memory_order_seq_cst);
    _recorderDSP.SetBypass(false);
}

void SoundEngineController::DropPendingTake() {
    // The writer never saw a block: its file goes now (a later recording creates its own),
    // and the writer, which only ever writes into its own unlinked file, is closed on a
    // worker.
    _recordingEngine = nullptr;
    recordings::RecordsListTools::RemoveTempRecord();
    if (std::shared_ptr<codec::StemFileWriter> stems = _stemWriter) {
        auto abandon = core::RunOnWorker([stems] { stems->Abandon(); });
        core::Spawn(std::move(abandon));
    }
    ++_releasedRecordsFinishing;
    core::Spawn(FinishReleasedRecord(_lameMp3FileWriter, nullptr));
}

SoundEngineController::RecordCounts SoundEngineController::GetRecordCounts() {
    RecordCounts c;
    c.blocksMixed = _tapBlocks.load(std::memory_order_relaxed);
    c.blocksHanded = _handedBlocks.load(std::memory_order_relaxed);
    c.framesMixed = _tapFrames.load(std::memory_order_relaxed);
    c.framesHanded = _handedFrames.load(std::memory_order_relaxed);
    if (const auto& writer = _lameMp3FileWriter)
        c.framesWritten = writer->FramesWritten();
    return c;
}

core::Task<void> SoundEngineController::StopRecord() {
    if (CancelWaitingTake())
        co_return;
    if (_recordingEngine == this && _isRecording.load(std::memory_order_acquire) &&
        ScheduleBarLockedEnd()) {
        // The tap closes on the bar line by itself; the rest of the stop waits for it.
        const SoundEngineController* self = this;
        while (_takeEndPending.load(std::memory_order_relaxed)) {
            auto wait = core::Delay(5);
            co_await wait;
        }
        if (_recordingEngine != self)
            co_return;  // released meanwhile: the release finishes the take
    }
    core::Log::Info("Record Stop");
    _isRecording.store(false, std::memory_order_seq_cst);
    _recordingEngine = nullptr;
    _recorderDSP.SetBypass(true);
    co_await core::Delay(1000);
    std::shared_ptr<codec::Mp3FileWriter> writer = _lameMp3FileWriter;
    std::shared_ptr<codec::StemFileWriter> stems = _stemWriter;
    if (writer) {
        // (A lambda written inside a co_await expression has its captures destroyed twice
        // by this compiler, so every awaited task is named first.)
        auto flush = core::RunOnWorker([writer] {
            WaitUntilTapIdle();
            writer->Flush();
        });
        co_await flush;
    }
    co_await core::Delay(500);
    // Finishing the stream writes the tag and closes the file: file I/O, so off the main
    // thread too.
    if (writer) {
        auto dispose = core::RunOnWorker([writer] { writer->Dispose(); });
        co_await dispose;
        const RecordCounts c = GetRecordCounts();
        core::Log::Infof(
            "Record finished: {} blocks ({} frames) mixed, {} blocks ({} frames) handed to the "
            "encoder, {} frames written",
            c.blocksMixed, c.framesMixed, c.blocksHanded, c.framesHanded, c.framesWritten);
    }
    if (stems) {
        auto finish = FinishStems(stems);
        co_await finish;
    }
}

core::Task<void> SoundEngineController::FinishStems(std::shared_ptr<codec::StemFileWriter> stems) {
    auto finish = core::RunOnWorker([stems] {
        WaitUntilTapIdle();
        stems->Finish();
    });
    try {
        co_await finish;
        core::Log::Infof("Record finished: the lossless master and {} stems, {} frames each",
                         stems->Paths().size() - 1, stems->FramesWritten());
    } catch (const std::exception& e) {
        core::Log::Error(std::string("the lossless files of this take were not kept: ") + e.what() +
                         "; the MP3 is complete without them");
    }
}

void SoundEngineController::FinishRecordOnRelease() {
    if (_recordingEngine == this && (_waitingForTake || _countInVoicePending)) {
        CancelWaitingTake();
        return;
    }
    if (_recordingEngine == this)
        _takeEndPending.store(false, std::memory_order_relaxed);
    if (_recordingEngine != this || !_isRecording.load(std::memory_order_acquire))
        return;
    // The take is kept: the stream is finished and the temp record file closed in the
    // background, as StopRecord would, so it is a complete MP3 until the next recording
    // replaces it.
    core::Log::Info("Record Stop: the engine is released");
    _isRecording.store(false, std::memory_order_seq_cst);
    _recordingEngine = nullptr;
    _recorderDSP.SetBypass(true);
    ++_releasedRecordsFinishing;
    core::Spawn(FinishReleasedRecord(_lameMp3FileWriter, _stemWriter));
}

core::Task<void> SoundEngineController::FinishReleasedRecord(
    std::shared_ptr<codec::Mp3FileWriter> writer, std::shared_ptr<codec::StemFileWriter> stems) {
    auto finish = core::RunOnWorker([writer, stems] {
        WaitUntilTapIdle();
        if (writer)
            writer->Dispose();
        if (stems) {
            try {
                stems->Finish();
            } catch (const std::exception& e) {
                core::Log::Warning(
                    std::string("the lossless files of a released engine's take were not kept: ") +
                    e.what());
            }
        }
    });
    try {
        co_await finish;
    } catch (const std::exception& e) {
        // Nobody waits for this take; a new recording may already have replaced its file.
        core::Log::Warning(std::string("the recording of a released engine was not finished: ") +
                           e.what());
    }
    --_releasedRecordsFinishing;
}

int SoundEngineController::FinishRecordingsForExit() {
    // Nothing reaches a writer any more once recording is off and the tap is idle.
    _isRecording.store(false, std::memory_order_seq_cst);
    _recordingEngine = nullptr;
    _takeEndPending.store(false, std::memory_order_relaxed);
    WaitUntilTapIdle();
    int finished = 0;
    for (auto& weak : _openWriters) {
        std::shared_ptr<codec::Mp3FileWriter> writer = weak.lock();
        if (!writer)
            continue;
        try {
            writer->Dispose();
            ++finished;
        } catch (const std::exception& e) {
            core::Log::Warning(std::string("the recording was not finished at exit: ") + e.what());
        }
    }
    _openWriters.clear();
    for (auto& weak : _openStemWriters) {
        if (std::shared_ptr<codec::StemFileWriter> stems = weak.lock()) {
            try {
                stems->Finish();
            } catch (const std::exception& e) {
                core::Log::Warning(
                    std::string("the lossless files of the take were not kept at exit: ") +
                    e.what());
            }
        }
    }
    _openStemWriters.clear();
    if (finished > 0) {
        const RecordCounts c = GetRecordCounts();
        core::Log::Infof(
            "Record finished at exit: {} blocks ({} frames) mixed, {} blocks ({} frames) handed "
            "to the encoder, {} frames written",
            c.blocksMixed, c.framesMixed, c.blocksHanded, c.framesHanded, c.framesWritten);
    }
    return finished;
}

void SoundEngineController::WaitUntilTapIdle() {
    // Recording is already off: a tap call still under way finishes within its block, and
    // every later one sees the flag cleared.
    while (_tapBusy.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

mixer::Result SoundEngineController::RecorderDSPCallback(void* /*dspState*/, const float* inBuffer,
                                                         float* outBuffer, unsigned length,
                                                         int inChannels, int* /*outChannels*/) {
    // Counted while the block is handed over, so a writer is finished only once the tap
    // can no longer reach it (see WaitUntilTapIdle).
    struct Busy {
        Busy() { _tapBusy.fetch_add(1, std::memory_order_seq_cst); }
        ~Busy() { _tapBusy.fetch_sub(1, std::memory_order_seq_cst); }
    } busy;
    const size_t samples = static_cast<size_t>(length) * static_cast<size_t>(inChannels);
    // The stems kept for this block are taken here or not at all.
    struct ConsumeStems {
        ~ConsumeStems() {
            for (auto& tap : g_stemTaps)
                tap.fresh = false;
        }
    } consume;
    if (!_isRecording.load(std::memory_order_seq_cst)) {
        std::memcpy(outBuffer, inBuffer, samples * sizeof(float));
        return mixer::Result::Ok;
    }
    _tapBlocks.fetch_add(1, std::memory_order_relaxed);
    _tapFrames.fetch_add(length, std::memory_order_relaxed);
    codec::Mp3FileWriter* writer = _lameMp3FileWriterPtr.load(std::memory_order_acquire);
    codec::StemFileWriter* stems = _stemWriterPtr.load(std::memory_order_acquire);
    if (stems && (stems->Failed() || inChannels != 2 || length > kMaxTapFrames))
        stems = nullptr;  // the MP3 goes on alone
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
    if (stems) {
        const float* tracks[codec::StemFileWriter::kMaxTracks];
        tracks[0] = inBuffer;
        const int channels = std::min(_stemChannels.load(std::memory_order_relaxed),
                                      static_cast<int>(codec::StemFileWriter::kMaxTracks) - 1);
        for (int c = 0; c < channels; ++c)
            tracks[1 + c] = g_stemTaps[c].fresh ? g_stemTaps[c].staged : g_silence;
        // The MP3 comes first: a lossless writer that cannot keep up gives its files up
        // (and says so) rather than cost the MP3 a block.
        stems->Write(tracks, length);
    }
    _handedBlocks.fetch_add(1, std::memory_order_relaxed);
    _handedFrames.fetch_add(length, std::memory_order_relaxed);
    return mixer::Result::Ok;
}

mixer::Result SoundEngineController::StemTapCallback(void* dspState, const float* inBuffer,
                                                     float* outBuffer, unsigned length,
                                                     int inChannels, int* /*outChannels*/) {
    const size_t samples = static_cast<size_t>(length) * static_cast<size_t>(inChannels);
    std::memcpy(outBuffer, inBuffer, samples * sizeof(float));
    const auto channel = reinterpret_cast<intptr_t>(dspState);
    if (channel < 0 || channel >= kMaxStemChannels || inChannels != 2 || length > kMaxTapFrames)
        return mixer::Result::Ok;
    StemTapState& tap = g_stemTaps[channel];
    // The master reaches the recording tap through the limiter's look-ahead: the stem waits
    // as long, so both start on the same sample.
    const int delay =
        std::clamp(_stemDelayFrames.load(std::memory_order_relaxed), 0, kMaxStemDelayFrames);
    if (delay == 0) {
        std::memcpy(tap.staged, inBuffer, samples * sizeof(float));
    } else {
        int pos = tap.delayPos < delay ? tap.delayPos : 0;
        for (unsigned f = 0; f < length; ++f) {
            tap.staged[2 * f] = tap.delay[2 * pos];
            tap.staged[2 * f + 1] = tap.delay[2 * pos + 1];
            tap.delay[2 * pos] = inBuffer[2 * f];
            tap.delay[2 * pos + 1] = inBuffer[2 * f + 1];
            pos = pos + 1 == delay ? 0 : pos + 1;
        }
        tap.delayPos = pos;
    }
    tap.fresh = true;
    return mixer::Result::Ok;
}

}  // namespace engine
