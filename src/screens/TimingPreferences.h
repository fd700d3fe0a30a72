#pragma once
// The player's timing options as the key/value store keeps them: read at each launchpad's
// start and written by the Preferences screen. A stored value out of its range (an older or
// a hand-edited store) is logged with its key and the default used instead.

#include "engine/TimingOptions.h"

namespace screens {

engine::TimingOptions LoadTimingOptions();
// Stores every field; a store that cannot be written is logged (the options hold for this
// run all the same). Returns whether all of it was stored.
bool StoreTimingOptions(const engine::TimingOptions& options);

}  // namespace screens
