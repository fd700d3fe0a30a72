#pragma once
// Registers the recordings screens' component types (record button, save dialog, records
// list, delete dialog, player views, waveforms) with the component registry. The app calls
// it at start-up after the lower layers' registrations; calling it again is harmless.

namespace recordings {

void RegisterComponents();

}  // namespace recordings
