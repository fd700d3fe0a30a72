#pragma once
// Keyboard focus for every screen: Tab and Shift+Tab move a focus ring through the controls
// (buttons, toggles, sliders, input fields) that a tap could reach, in reading order;
// Return or Space activates the focused button or toggle as a click; the arrow keys step a
// focused slider by a twentieth of its range and move through a virtualised list or grid
// (scrolling it so the focused cell is in view), or else to the nearest control that way;
// Escape (still the back key) and any pointer press clear the ring. Input hands every key
// press here first; while no control has the ring, only Tab is used, so every other key
// goes where it always went. Main thread.

#include <string>
#include <vector>

#include "gfx/Canvas.h"
#include "scene/Component.h"
#include "scene/Ref.h"

namespace ui {

class FocusNavigator {
  public:
    static constexpr gfx::Color kRingColor{0x3C / 255.0f, 0x78 / 255.0f, 1, 1};  // accent
    static constexpr float kRingWidth = 4;                                       // reference units
    static constexpr int kSliderSteps = 20;  // arrow presses from one end of a slider to the other

    static FocusNavigator& Instance();

    // A key going down (lower-case SDL key name; auto-repeats too). True when the focus used
    // it; Input then passes neither it nor its release on (no KeyChanged).
    bool HandleKeyDown(const std::string& key);

    // The control with the ring while a tap could still reach it; null otherwise (the
    // ring is hidden and keys go on as without focus).
    scene::Component* Focused() const;
    // Puts the ring on a control (null clears it). An input field gets the typing focus
    // with it; moving the ring off the field that types ends its editing.
    void SetFocus(scene::Component* control);
    void Clear();

    // The controls Tab moves through now, in reading order: top to bottom, and left to right
    // within a row (controls whose vertical spans take in each other's centres).
    std::vector<scene::Component*> Focusables() const;
    // A live, interactable Button, Toggle, Slider or InputField.
    static bool IsFocusable(const scene::Component& control);
    // A press at the control's centre would land on it (not on a panel or overlay above it,
    // nor outside the viewport of a virtualised list it sits in). A control on a scrolled
    // page (a scroll view without an adapter) is reachable while the page is: SetFocus
    // scrolls it into view.
    static bool IsReachable(const scene::Component& control);

    // Draws the ring (4 units of the accent colour just outside the control, its corners
    // following the control's own) over everything else.
    void DrawRing(gfx::Canvas& canvas) const;

    void ResetForTests();

  private:
    enum class Direction { Left, Right, Up, Down };
    bool MoveTab(int step);
    void Activate(scene::Component& control);
    void Arrow(scene::Component& control, Direction d);
    bool MoveInList(scene::Component& control, Direction d);
    void MoveSpatially(scene::Component& control, Direction d);

    scene::Ref<scene::Component> _focused;
};

}  // namespace ui
