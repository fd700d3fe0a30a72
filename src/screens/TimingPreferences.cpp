/*
 * Moves the timing options between the engine's struct and the key/value store, one key per field.
 * Loading starts from the engine's defaults and replaces a field only when its stored value passes
 * a check, so one bad entry costs only that field. Both directions catch standard exceptions and
 * log them, so a failing store does not stop the caller.
 */
#include "screens/TimingPreferences.h"

#include <exception>
#include <string>

#include "core/Log.h"
#include "core/QuoteText.h"
#include "os/KeyValueStore.h"

namespace screens {

namespace {

// Booleans are kept as the integers 0 and 1. A missing key yields the fallback through GetInt's
// default and raises no warning; a stored 2 is logged and also yields the fallback.
bool ReadBool(os::KeyValueStore& store, const char* key, bool fallback) {
    const int64_t v = store.GetInt(key, fallback ? 1 : 0);
    if (v == 0 || v == 1)
        return v == 1;
    core::Log::Warningf("setting {} is {}, not 0 or 1; using {}", key, v, fallback ? 1 : 0);
    return fallback;
}

}  // namespace

engine::TimingOptions LoadTimingOptions() {
    engine::TimingOptions options;
    // An untouched copy, the source of both the fallbacks and the values named in the warnings.
    const engine::TimingOptions defaults;
    try {
        os::KeyValueStore& store = os::KeyValueStore::Instance();
        // Checked first so that a missing key keeps the default silently instead of being parsed
        // as a name.
        if (store.HasKey(engine::kLaunchQuantumKey)) {
            const std::string name = store.GetString(engine::kLaunchQuantumKey);
            if (auto q = engine::ParseLaunchQuantum(name))
                options.quantum = *q;
            else
                core::Log::Warningf("setting {} is {}, not a launch quantum; using {}",
                                    engine::kLaunchQuantumKey, core::QuoteText(name),
                                    engine::ToString(defaults.quantum));
        }
        options.metronome = ReadBool(store, engine::kMetronomeKey, defaults.metronome);
        const double volume = store.GetFloat(engine::kMetronomeVolumeKey, defaults.metronomeVolume);
        // A NaN fails both comparisons, so it too ends in the warning and the default.
        if (volume >= 0.0 && volume <= 1.0)
            options.metronomeVolume = static_cast<float>(volume);
        else
            core::Log::Warningf("setting {} is {}, not in 0..1; using {}",
                                engine::kMetronomeVolumeKey, volume, defaults.metronomeVolume);
        options.metronomeRecorded =
            ReadBool(store, engine::kMetronomeRecordedKey, defaults.metronomeRecorded);
        options.countIn = ReadBool(store, engine::kCountInKey, defaults.countIn);
        options.barLockedRecording =
            ReadBool(store, engine::kBarLockedRecordingKey, defaults.barLockedRecording);
        options.link = ReadBool(store, engine::kLinkEnabledKey, defaults.link);
        options.linkStartStop = ReadBool(store, engine::kLinkStartStopKey, defaults.linkStartStop);
        const int64_t tempo = store.GetInt(engine::kTempoPercentKey, defaults.tempoPercent);
        // The range is tested on the 64-bit value, before the cast: narrowing first could wrap a
        // huge number into the valid range.
        if (tempo >= engine::TimingOptions::kMinTempoPercent &&
            tempo <= engine::TimingOptions::kMaxTempoPercent)
            options.tempoPercent = static_cast<int32_t>(tempo);
        else
            core::Log::Warningf("setting {} is {}, not in {}..{}; using {}",
                                engine::kTempoPercentKey, tempo,
                                engine::TimingOptions::kMinTempoPercent,
                                engine::TimingOptions::kMaxTempoPercent, defaults.tempoPercent);
    } catch (const std::exception& e) {
        // Fields read before the failure keep their stored values; the rest stay at their
        // defaults.
        core::Log::Errorf("cannot read the timing options: {}", e.what());
    }
    return options;
}

bool StoreTimingOptions(const engine::TimingOptions& options) {
    try {
        os::KeyValueStore& store = os::KeyValueStore::Instance();
        // Stored as a name, which LoadTimingOptions reads back through ParseLaunchQuantum; the two
        // functions must agree on the spelling.
        store.SetString(engine::kLaunchQuantumKey, engine::ToString(options.quantum));
        store.SetInt(engine::kMetronomeKey, options.metronome ? 1 : 0);
        store.SetFloat(engine::kMetronomeVolumeKey, options.metronomeVolume);
        store.SetInt(engine::kMetronomeRecordedKey, options.metronomeRecorded ? 1 : 0);
        store.SetInt(engine::kCountInKey, options.countIn ? 1 : 0);
        store.SetInt(engine::kBarLockedRecordingKey, options.barLockedRecording ? 1 : 0);
        store.SetInt(engine::kTempoPercentKey, options.tempoPercent);
        store.SetInt(engine::kLinkEnabledKey, options.link ? 1 : 0);
        store.SetInt(engine::kLinkStartStopKey, options.linkStartStop ? 1 : 0);
        return true;
    } catch (const std::exception& e) {
        // The first failing write skips those after it, and the ones already made are not undone
        // here.
        core::Log::Errorf("cannot store the timing options: {}", e.what());
        return false;
    }
}

}  // namespace screens
