/*
 * Keeps the clock option in the shared key/value store as the integer 0 or 1. Standard exceptions
 * are caught and logged here, so loading then falls back to the default and storing returns false.
 */
#include "screens/MidiPreferences.h"

#include <fmt/format.h>

#include <cstdint>
#include <exception>
#include <string>

#include "core/Log.h"
#include "core/QuoteText.h"
#include "os/KeyValueStore.h"

namespace screens {

MidiOptions LoadMidiOptions() {
    MidiOptions options;
    const MidiOptions defaults;
    try {
        os::KeyValueStore& store = os::KeyValueStore::Instance();
        // A setting that was never stored gives the default without a warning.
        if (!store.HasKey(kMidiClockOutKey))
            return options;
        // Anything but the integers 0 and 1 (another number, text, a real) is not ours.
        constexpr int64_t kNotAnInteger = INT64_MIN;
        // The fallback is neither 0 nor 1, so a value that yields it goes to the warning branch
        // with the other unusable ones.
        const int64_t v = store.GetInt(kMidiClockOutKey, kNotAnInteger);
        if (v == 0 || v == 1) {
            options.clockOut = v == 1;
        } else {
            // Finds a readable form for the log: an integer such as 2 as it is, otherwise
            // non-empty text in quotes, otherwise the value read as a real.
            std::string shown;
            if (v != kNotAnInteger)
                shown = std::to_string(v);
            else if (const std::string text = store.GetString(kMidiClockOutKey); !text.empty())
                shown = core::QuoteText(text);
            else
                shown = fmt::format("{}", store.GetFloat(kMidiClockOutKey, 0.0));
            core::Log::Warningf("setting {} is {}, not 0 or 1; using {}", kMidiClockOutKey, shown,
                                defaults.clockOut ? 1 : 0);
        }
    } catch (const std::exception& e) {
        core::Log::Errorf("cannot read the MIDI options: {}", e.what());
    }
    return options;
}

bool StoreMidiOptions(const MidiOptions& options) {
    try {
        os::KeyValueStore::Instance().SetInt(kMidiClockOutKey, options.clockOut ? 1 : 0);
        return true;
    } catch (const std::exception& e) {
        core::Log::Errorf("cannot store the MIDI options: {}", e.what());
        return false;
    }
}

}  // namespace screens
