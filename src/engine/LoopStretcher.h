#pragma once
// Time-stretches a kit's loops to another tempo with Rubber Band (R3 engine, offline, pitch
// kept) to exact lengths: a bar becomes round(old bar x 100 / tempo %) frames and every loop
// bars x that, so loops of different lengths stay phase-locked for good. The loop is
// stretched as a loop (its tail before its head, its head after its tail) and its wrap is
// crossfaded with what follows its end, so it plays on without a click. Runs on the
// worker pool, one loop per job, with progress and cancellation.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mixer/Sound.h"

namespace engine {

class LoopStretcher {
  public:
    // The frames of one bar of `bpm` at `sampleRate` (fractional when the bar is not a whole
    // number of frames).
    static double BarFrames(int bpm, int sampleRate);
    // A bar's new length at `tempoPercent` of the kit's tempo.
    static uint32_t NewBarFrames(double oldBarFrames, int32_t tempoPercent);
    // The same at a tempo in hundredths of a percent (9713: 97.13 %), a whole number of
    // frames still; equal to NewBarFrames at whole percentages.
    static uint32_t NewBarFramesAt(double oldBarFrames, int32_t tempoHundredths);
    // Whole bars in a loop of `frames` (at least 1).
    static uint32_t BarsOf(size_t frames, double oldBarFrames);

    // Stretches one loop (16-bit interleaved, 1 or 2 channels) to exactly `outFrames`
    // frames. `done` (if given) grows by the input frames worked through, twice over (a
    // study pass and a processing pass), so all of a loop is 2 x `frames`. Returns an
    // empty vector when `cancel` was raised; throws std::runtime_error on failure.
    static std::vector<int16_t> Stretch(const int16_t* interleaved, size_t frames, int channels,
                                        int sampleRate, size_t outFrames,
                                        const std::atomic<bool>* cancel = nullptr,
                                        std::atomic<uint64_t>* done = nullptr);

    // What the batches run for each loop (Stretch). Tests put a failing one in its place;
    // an empty function restores Stretch.
    using StretchFunction =
        std::function<std::vector<int16_t>(const int16_t*, size_t, int, int, size_t,
                                           const std::atomic<bool>*, std::atomic<uint64_t>*)>;
    static void SetStretchFunction(StretchFunction fn);

    // One loop to stretch: its slot, its samples and its new length.
    struct Loop {
        int id = 0;
        mixer::SoundPcm pcm;
        size_t outFrames = 0;
    };
    // A re-stretch of several loops on the worker pool. Start() submits one job per loop
    // and returns at once; the main thread polls Finished() (or Progress()) and then takes
    // the results. Cancel() makes the jobs end early; the jobs hold the batch, so dropping
    // it while they run is safe.
    class Batch {
      public:
        static std::shared_ptr<Batch> Start(std::vector<Loop> loops);
        // Fraction of all loops' frames worked through, 0..1.
        double Progress() const;
        bool Finished() const;
        void Cancel() { _cancel.store(true, std::memory_order_relaxed); }
        bool Cancelled() const { return _cancel.load(std::memory_order_relaxed); }
        // After Finished(): the first loop's failure (empty when all succeeded), and each
        // loop's stretched samples in the order given.
        const std::string& Error() const { return _error; }
        std::vector<Loop>& Loops() { return _loops; }
        std::vector<std::vector<int16_t>>& Results() { return _results; }

      private:
        void Run(size_t index, const StretchFunction& stretch);
        std::vector<Loop> _loops;
        std::vector<std::vector<int16_t>> _results;
        std::vector<std::string> _errors;
        std::string _error;
        uint64_t _total = 0;
        std::atomic<uint64_t> _done{0};
        std::atomic<size_t> _finished{0};
        std::atomic<bool> _cancel{false};
    };
};

}  // namespace engine
