#pragma once
// The signal of a recording that stopped without a click on the record button; the
// button goes back to idle when it arrives. Nothing in the app sends it yet.

namespace recordings {

struct SignalRecordStoppedInternal {};

}  // namespace recordings
