#pragma once
// Registers the services' scene component types ("FirebaseCheckerScript" and the two
// consent dialogs, "GDPRStartDialogController" and "GDPRSettingsController") with the
// component registry. The app calls this at start-up; calling it again is harmless.

namespace services {

void RegisterComponents();

}  // namespace services
