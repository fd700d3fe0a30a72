#pragma once
// Registers the services' scene component types ("FirebaseCheckerScript") with the
// component registry. The app calls this at start-up; calling it again is harmless.

namespace services {

void RegisterComponents();

}  // namespace services
