#pragma once
// Input: what the app's event loop (and the script runner) feeds the ui layer. Pointer
// positions are window pixels (y down); each finger has its own id, the mouse is pointer 0.
// Pointer events are routed at once (see EventSystem). Keys are named by their SDL key
// names ("Escape", "A", "Space", "Return", "Backspace", "Left", ...); Escape is also the
// back key. "This frame" queries answer for the frame that follows the event: an event
// fed between frames is seen by every component during the next frame.

#include <string>
#include <string_view>

#include "core/Event.h"

namespace ui {

class Input {
  public:
    static void PointerDown(int id, float xPixels, float yPixels);
    static void PointerMove(int id, float xPixels, float yPixels);
    static void PointerUp(int id, float xPixels, float yPixels);
    // Ends every pointer that is down (window lost focus, touch cancelled).
    static void CancelAllPointers();
    // A mouse wheel turned with the pointer at the point: notches > 0 away from the user.
    static void Wheel(float xPixels, float yPixels, float notches);

    static void Key(std::string_view name, bool down);
    static void Text(std::string_view utf8);
    static void BackKey();

    static bool BackPressedThisFrame();
    // The back key pressed for the coming frame was used already (an overlay above the
    // scene closed on it): nothing else sees it.
    static void ConsumeBackKey();
    static bool IsKeyDown(std::string_view name);
    static bool KeyPressedThisFrame(std::string_view name);
    static bool KeyReleasedThisFrame(std::string_view name);
    // Raised on the main thread for every key change: (name, down). Auto-repeat is not
    // reported as new presses. Keys the focus navigation used (FocusNavigator: Tab, and
    // Return, Space and the arrows while a control has the focus ring) are not reported,
    // neither their press nor their release.
    static core::Event<const std::string&, bool>& KeyChanged();

    // Forgets key state, the back key and every KeyChanged subscriber (tests; the test
    // binaries' per-test reset runs it before every test).
    static void ResetForTests();
};

}  // namespace ui
