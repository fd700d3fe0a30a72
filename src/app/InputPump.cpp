/*
 * Drains SDL's event queue and turns each event into calls on ui::Input. Poll runs an event
 * through two switches: the first notes by type alone that input came in, the second translates
 * it. The finger map and the mouse button state live on between calls, because a press and its
 * release may arrive in different frames. Poll also sets the input and redraw flags, which stay
 * set until TakeInput or TakeRedraw reads and clears them.
 */
#include "app/InputPump.h"

#include <SDL.h>

#include <utility>

#include "ui/Input.h"

namespace app {

InputPump::InputPump(gfx::Renderer& renderer) : _renderer(renderer) {}

// Looks up the pointer id of a finger. Only a finger going down may create one; for motion or
// release of an unknown finger the result is -1.
int InputPump::FingerPointer(int64_t fingerId, bool create) {
    auto it = _fingers.find(fingerId);
    if (it != _fingers.end())
        return it->second;
    if (!create)
        return -1;
    // The lowest free id from 1 (0 is the mouse).
    int id = 1;
    // Tries ids upwards until no finger holds one. With 1 and 3 in use, 1 is taken and 2 is free,
    // so the new finger gets 2. The break comes before ++id, so the free id is kept.
    for (bool taken = true; taken; ++id) {
        taken = false;
        for (auto& [finger, pointer] : _fingers)
            taken = taken || pointer == id;
        if (!taken)
            break;
    }
    _fingers[fingerId] = id;
    return id;
}

bool InputPump::TakeInput() {
    return std::exchange(_input, false);
}
bool InputPump::TakeRedraw() {
    return std::exchange(_redraw, false);
}

bool InputPump::Poll() {
    bool keepRunning = true;
    const float scale = _renderer.PixelsPerPoint();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION:
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
            case SDL_MOUSEWHEEL:
            case SDL_KEYDOWN:
            case SDL_KEYUP:
            case SDL_TEXTINPUT:
                // Set by event type, so it also covers events the second switch then ignores, such
                // as mouse motion with no button held.
                _input = true;
                break;
            default:
                break;
        }
        switch (e.type) {
            case SDL_QUIT:
                // The loop goes on, so events queued behind the quit are still handled before Poll
                // returns false.
                keepRunning = false;
                break;
            case SDL_MOUSEBUTTONDOWN:
                // SDL can also report touches as mouse events under SDL_TOUCH_MOUSEID. They are
                // skipped, or one finger would act both as pointer 0 and as its own pointer.
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
                    _mouseDown = true;
                    ui::Input::PointerDown(0, e.button.x * scale, e.button.y * scale);
                }
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID && _mouseDown)
                    ui::Input::PointerMove(0, e.motion.x * scale, e.motion.y * scale);
                break;
            case SDL_MOUSEBUTTONUP:
                // A release counts only after a press seen here, so one that arrives after focus
                // loss has cancelled the press is dropped.
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT &&
                    _mouseDown) {
                    _mouseDown = false;
                    ui::Input::PointerUp(0, e.button.x * scale, e.button.y * scale);
                }
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Finger positions are normalised to the window.
                float x = e.tfinger.x * static_cast<float>(_renderer.Width());
                // Multiplied by the renderer's size, not by the points scale: 0.5 of a height of
                // 1080 is 540.
                float y = e.tfinger.y * static_cast<float>(_renderer.Height());
                int id = FingerPointer(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
                // Happens when focus loss emptied the map while the finger was still down: the
                // rest of its gesture is ignored.
                if (id < 0)
                    break;
                if (e.type == SDL_FINGERDOWN) {
                    ui::Input::PointerDown(id, x, y);
                } else if (e.type == SDL_FINGERMOTION) {
                    ui::Input::PointerMove(id, x, y);
                } else {
                    ui::Input::PointerUp(id, x, y);
                    // Erased only after PointerUp was sent; from here on the id is free for the
                    // next finger.
                    _fingers.erase(e.tfinger.fingerId);
                }
                break;
            }
            case SDL_MOUSEWHEEL:
                if (e.wheel.which != SDL_TOUCH_MOUSEID) {
                    // The wheel acts where the mouse points (a touchpad's two-finger scroll
                    // comes as wheel events too).
                    int mx = 0, my = 0;
                    SDL_GetMouseState(&mx, &my);
                    float notches = e.wheel.preciseY;
                    // A flipped wheel reports the opposite sign, so -1.5 becomes 1.5.
                    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                        notches = -notches;
                    ui::Input::Wheel(static_cast<float>(mx) * scale, static_cast<float>(my) * scale,
                                     notches);
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                bool down = e.type == SDL_KEYDOWN;
                if (e.key.keysym.scancode == SDL_SCANCODE_AC_BACK) {
                    // Acts once per press: key repeats and the release do nothing, and the break
                    // below keeps this key from also reaching Input::Key.
                    if (down && !e.key.repeat)
                        ui::Input::BackKey();
                    break;
                }
                const char* name = SDL_GetKeyName(e.key.keysym.sym);
                // SDL returns an empty string for a key without a name; such a key is not
                // reported.
                if (name && *name)
                    ui::Input::Key(name, down);
                break;
            }
            case SDL_TEXTINPUT:
                ui::Input::Text(e.text.text);
                break;
            case SDL_RENDER_TARGETS_RESET:  // the kept frame's pixels are gone
                _redraw = true;
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        _redraw = true;
                        break;
                    default:
                        break;
                }
                // The releases may never reach a window without focus. All three states are reset
                // together, so that no pointer stays pressed and late events of the old gestures
                // find nothing to act on.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    ui::Input::CancelAllPointers();
                    _fingers.clear();
                    _mouseDown = false;
                }
                break;
            default:
                break;
        }
    }
    return keepRunning;
}

}  // namespace app
