#pragma once
// Registers the framework's scene component types ("ToolBox") with the component registry.
// The app calls this at start-up; calling it again is harmless.

namespace framework {

void RegisterComponents();

}  // namespace framework
