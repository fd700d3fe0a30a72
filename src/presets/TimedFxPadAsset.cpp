/*
 * Works out an effect pad's time in milliseconds, from a fixed setting or from a note length at
 * the current tempo, and supplies the named choices for the note length's two factors.
 */
#include "presets/TimedFxPadAsset.h"

#include "core/Log.h"
#include "engine/SoundEngineController.h"
#include "presets/PresetAsset.h"

namespace presets {

float TimedFxPadAsset::Time() {
    if (!TempoSync)
        return TimeMs;
    PresetAsset* grid = GetPresetAsset();
    // The tempo playing (a tempo change re-stretches the loops), else the preset's own.
    const engine::SoundEngineController* engine = grid ? grid->GetSoundEngineController() : nullptr;
    // An engine tempo of 0 counts as unknown and falls back to the preset's.
    const double bpm = engine && engine->CurrentBpm() > 0 ? engine->CurrentBpm()
                       : grid                             ? grid->Bpm()
                                                          : 0;
    // Leaving here also keeps the division below from running with a zero tempo.
    if (bpm <= 0) {
        core::Log::Error("tempo-synced effect pad \"" + Name() + "\" has no preset tempo");
        return 0;
    }
    // A whole note is four beats of 60000 / bpm ms: a dotted 1|8 at 120 bpm gives 0.125 * 1.5 * 4
    // * 500 = 375 ms.
    return measurementValue * modValue * 4.0f * 60000.0f / static_cast<float>(bpm);
}

const std::vector<TimedFxPadAsset::Choice>& TimedFxPadAsset::GetMeasurementValues() {
    static const std::vector<Choice> values{{"disabled", 0.0f}, {"1|1", 1.0f},   {"1|2", 0.5f},
                                            {"1|4", 0.25f},     {"1|8", 0.125f}, {"1|16", 0.0625f},
                                            {"1|32", 0.03125f}};
    return values;
}

const std::vector<TimedFxPadAsset::Choice>& TimedFxPadAsset::GetModValues() {
    static const std::vector<Choice> values{
        {"disabled", 0.0f}, {"Normal", 1.0f}, {"Dotted", 1.5f}, {"Triplet", 0.66667f}};
    return values;
}

}  // namespace presets
