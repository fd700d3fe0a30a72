/*
 * Keeps one on/off option in the key/value store and turns store exceptions into a log entry plus
 * a plain result, so callers need no handling of their own.
 */
#include "screens/RecordingPreferences.h"

#include <cstdint>
#include <exception>
#include <string>

#include "core/Log.h"
#include "core/QuoteText.h"
#include "os/KeyValueStore.h"

namespace screens {

bool LoadRecordStems() {
    constexpr bool kDefault = false;
    try {
        os::KeyValueStore& store = os::KeyValueStore::Instance();
        // A key never written is normal and gives the default without a warning.
        if (!store.HasKey(kRecordStemsKey))
            return kDefault;
        // Stored as the integer 1 or 0; the text "1" or "0" (written by hand) means the same.
        constexpr int64_t kNotInt = INT64_MIN;
        // The sentinel marks a value that did not read as an integer; only then does the log quote
        // the text. A stored 7 is logged as 7, and both end in the default.
        const int64_t v = store.GetInt(kRecordStemsKey, kNotInt);
        if (v == 0 || v == 1)
            return v == 1;
        const std::string text = store.GetString(kRecordStemsKey, "");
        if (text == "0" || text == "1")
            return text == "1";
        core::Log::Warningf("setting {} is {}, not 0 or 1; using 0", kRecordStemsKey,
                            v != kNotInt ? std::to_string(v) : core::QuoteText(text));
    } catch (const std::exception& e) {
        core::Log::Errorf("cannot read the setting {}: {}", kRecordStemsKey, e.what());
    }
    return kDefault;
}

bool StoreRecordStems(bool on) {
    try {
        os::KeyValueStore::Instance().SetInt(kRecordStemsKey, on ? 1 : 0);
        return true;
    } catch (const std::exception& e) {
        core::Log::Errorf("cannot store the setting {}: {}", kRecordStemsKey, e.what());
        return false;
    }
}

}  // namespace screens
