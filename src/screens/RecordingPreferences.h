#pragma once
// The recording option "lossless and stems" as the key/value store keeps it: read at each
// record start and written by the Preferences screen's switch. A stored value other than 1
// or 0 (a hand-edited or damaged store) is logged with its key, and the default, off, used.

namespace screens {

inline constexpr const char* kRecordStemsKey = "record_stems";

bool LoadRecordStems();
// A store that cannot be written is logged; returns whether it was stored.
bool StoreRecordStems(bool on);

}  // namespace screens
