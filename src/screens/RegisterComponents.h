#pragma once
// Registers the screens' scene component types (the main scene's controllers and screens,
// the loading scene's controller, the panel helpers) with the component registry. Needs
// the ui and presets registrations first; the app calls it at start-up (calling it again
// is harmless).

namespace screens {

void RegisterComponents();

}  // namespace screens
