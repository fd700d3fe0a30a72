/*
 * Plays the script as a state machine with two levels: _next picks the step and _phase says how
 * far a step that spans several frames has come. BeforeFrame passes steps to Execute until an
 * Outcome ends the frame, the run or the script. Positions and start times that a later phase
 * needs stay in members, because Execute starts afresh on each call. Checks send no input and go
 * through Fail when they do not hold, which stores the message that makes the run stay failed.
 * Time comes from the frame clock, so waits and drags follow the app's own time.
 */
#include "app/ScriptRunner.h"

#include <fmt/format.h>

#include <filesystem>

#include "core/Async.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/QuoteText.h"
#include "scene/SceneManager.h"
#include "scene/SceneObject.h"
#include "ui/Input.h"
#include "ui/InputField.h"
#include "ui/Text.h"
#include "ui/Viewport.h"

namespace app {

namespace {

using Kind = ScriptStep::Kind;

double Now() {
    return core::FrameClock::Instance().TimeSinceStart();
}

scene::SceneObject* FindObject(const std::string& path) {
    return scene::SceneManager::Instance().FindObject(path);
}

// The window pixel at (u, v) of the object's rect (u to the right, v upwards).
bool PointOn(const scene::SceneObject& object, float u, float v, float* x, float* y) {
    // For a rect with x = 100 and width = 200, u = 0.25 gives canvas x 150. The point is converted
    // as a rectangle of zero size, so only the position of the result is used.
    scene::Rect r = object.Rect().CanvasRectBounds();
    gfx::RectF px = ui::Viewport::ToPixels(r.x + u * r.width, r.y + v * r.height, 0, 0);
    *x = px.x;
    *y = px.y;
    return true;
}

// What expectText and waitFor with "showing" read: an input field's text, else the object's
// text, else the first text below it.
bool HasText(const scene::SceneObject& object) {
    // Tests the same three places as ObjectText, in the same order, so the two must be changed
    // together. It tells an object that has no text component from one whose text is empty, which
    // ObjectText alone cannot.
    return object.GetComponent<ui::InputField>() || object.GetComponent<ui::Text>() ||
           object.GetComponentInChildren<ui::Text>(true);
}

std::string ObjectText(const scene::SceneObject& object) {
    if (auto* field = object.GetComponent<ui::InputField>())
        return field->GetText();
    if (auto* label = object.GetComponent<ui::Text>())
        return label->GetText();
    if (auto* child = object.GetComponentInChildren<ui::Text>(true))
        return child->GetText();
    // An object without text reads as empty, so a waitFor that wants an empty text accepts it,
    // while expectText rules it out with HasText first.
    return "";
}

}  // namespace

ScriptRunner::ScriptRunner(Script script, std::string snapshotDir)
    : _script(std::move(script)), _snapshotDir(std::move(snapshotDir)) {}

std::string ScriptRunner::TakeSnapshotPath() {
    std::string path;
    // Swapping with an empty string hands the path out and clears the request in one go, so one
    // snapshot step yields one path.
    path.swap(_snapshot);
    return path;
}

ScriptRunner::Outcome ScriptRunner::Fail(const ScriptStep& step, const std::string& message) {
    // The fixed words keep _failure from ever being empty here, and BeforeFrame relies on that to
    // recognise a failed run.
    _failure = fmt::format("script {}: step {} {}: {}", _script.FileName(), step.index, step.source,
                           message);
    return Outcome::Failed;
}

ScriptRunner::Status ScriptRunner::BeforeFrame() {
    // A failure is final: _next still points at the failed step, and without this test the next
    // frame would execute it again.
    if (!_failure.empty())
        return Status::Failed;
    // Reached when the last step was an action: that call returned Running so its frame could be
    // drawn, and the end is reported one frame later. An empty script finishes on its first call.
    if (_finished || _next >= _script.Steps().size()) {
        _finished = true;
        return Status::Finished;
    }
    // For the steps tap, expectText, quit: the first call presses, the second releases and moves
    // on, and the third checks the text, reaches quit and returns Finished.
    while (_next < _script.Steps().size()) {
        Outcome outcome = Execute(_script.Steps()[_next]);
        switch (outcome) {
            case Outcome::Failed:
                return Status::Failed;
            case Outcome::Quit:
                _finished = true;
                return Status::Finished;
            case Outcome::Pending:
                return Status::Running;
            case Outcome::Continue:
            case Outcome::DoneYield:
                // The step index moves on before the yield, so the next frame starts with the
                // following step. Without the reset of _phase, a tap after a finished wait would
                // begin at its release.
                ++_next;
                _phase = 0;
                if (outcome == Outcome::DoneYield)
                    return Status::Running;
                break;
        }
    }
    // Only checks were left: they passed, and the script is over.
    _finished = true;
    return Status::Finished;
}

ScriptRunner::Outcome ScriptRunner::Execute(const ScriptStep& step) {
    // Input steps need an object that is both present and active. The two cases get different
    // messages, since a wrong path and a hidden object call for different corrections in the
    // script.
    auto liveObject = [&](const std::string& path, std::string* error) -> scene::SceneObject* {
        scene::SceneObject* object = FindObject(path);
        if (!object)
            *error = "no object " + core::QuoteText(path) + " in the loaded scenes";
        else if (!object->ActiveInHierarchy())
            *error = "object " + core::QuoteText(path) + " is not active";
        return object && object->ActiveInHierarchy() ? object : nullptr;
    };
    // The timeline of a run: when each step began, in frame-clock time (tests line the
    // captured audio up with it).
    if (_phase == 0 && step.index != _loggedStep) {
        // Step numbers start at 1, so the initial 0 lets the first step be logged.
        _loggedStep = step.index;
        core::Log::Infof("script step {} at {:.4f} s", step.index, Now());
    }
    std::string error;
    switch (step.kind) {
        case Kind::Wait:
            if (_phase == 0) {
                _stepStart = Now();
                _phase = 1;
            }
            // The tolerance of a nanosecond keeps rounding in the time difference from costing an
            // extra frame: 0.4999999999 s counts as 0.5 s. A wait of 0 s passes in the same call,
            // and the next step runs in this frame.
            return Now() - _stepStart >= step.seconds - 1e-9 ? Outcome::Continue : Outcome::Pending;

        case Kind::WaitFor: {
            if (_phase == 0) {
                _stepStart = Now();
                _phase = 1;
            }
            scene::SceneObject* object = FindObject(step.path);
            const bool textWanted = step.waitForText;
            // Success is tested before the timeout, so an object that becomes ready in the very
            // frame that passes the limit still counts.
            if (object && object->ActiveInHierarchy() &&
                (!textWanted || ObjectText(*object) == step.textValue))
                return Outcome::Continue;
            // The comparison is strict, so a timeout of 0 s does not fail in the call that starts
            // the wait, where the elapsed time is 0.
            if (Now() - _stepStart > step.seconds)
                return Fail(step, textWanted
                                      ? fmt::format("timed out after {} s waiting for \"{}\" to "
                                                    "show \"{}\" (it shows \"{}\")",
                                                    step.seconds, step.path, step.textValue,
                                                    object ? ObjectText(*object) : "")
                                      : fmt::format("timed out after {} s waiting for \"{}\" to "
                                                    "be active",
                                                    step.seconds, step.path));
            return Outcome::Pending;
        }

        case Kind::Tap:
        case Kind::Down:
        case Kind::Up: {
            // The release goes to the pixel stored at the press. The object is not looked up
            // again, so a tap still completes if the press moved, hid or removed its object.
            if (step.kind == Kind::Tap && _phase == 1) {
                ui::Input::PointerUp(step.pointer, _fromX, _fromY);
                return Outcome::DoneYield;
            }
            scene::SceneObject* object = liveObject(step.path, &error);
            if (!object)
                return Fail(step, error);
            PointOn(*object, step.fromU, step.fromV, &_fromX, &_fromY);
            if (step.kind == Kind::Up) {
                ui::Input::PointerUp(step.pointer, _fromX, _fromY);
                return Outcome::DoneYield;
            }
            ui::Input::PointerDown(step.pointer, _fromX, _fromY);
            if (step.kind == Kind::Down)
                return Outcome::DoneYield;
            // The release waits for the next call, so the app runs a frame with the pointer held
            // down.
            _phase = 1;
            return Outcome::Pending;
        }

        case Kind::Drag: {
            if (_phase == 0) {
                scene::SceneObject* object = liveObject(step.path, &error);
                if (!object)
                    return Fail(step, error);
                PointOn(*object, step.fromU, step.fromV, &_fromX, &_fromY);
                // Both ends are fixed in pixels before the press, so an object that follows the
                // pointer does not shift the drag's own target.
                PointOn(*object, step.toU, step.toV, &_toX, &_toY);
                ui::Input::PointerDown(step.pointer, _fromX, _fromY);
                _stepStart = Now();
                _phase = 1;
                return Outcome::Pending;
            }
            if (_phase == 1) {
                // The share of the duration that has passed, capped at 1: after 0.1 s of a 0.4 s
                // drag the pointer is a quarter of the way. A duration of 0 skips the division and
                // goes to the end in one move.
                double t = step.seconds > 0 ? (Now() - _stepStart) / step.seconds : 1.0;
                t = std::min(t, 1.0);
                auto f = static_cast<float>(t);
                ui::Input::PointerMove(step.pointer, _fromX + (_toX - _fromX) * f,
                                       _fromY + (_toY - _fromY) * f);
                // The last move lands on the end point and the release follows in a later frame. A
                // drag of 0 s therefore takes three frames: press, move, release.
                if (t >= 1.0)
                    _phase = 2;
                return Outcome::Pending;
            }
            ui::Input::PointerUp(step.pointer, _toX, _toY);
            return Outcome::DoneYield;
        }

        case Kind::Key:
            // With keyDown set the step sends one event only, so a script can hold a key across
            // other steps. Otherwise it presses now and releases in the next frame.
            if (step.keyDown.has_value()) {
                ui::Input::Key(step.name, *step.keyDown);
                return Outcome::DoneYield;
            }
            if (_phase == 0) {
                ui::Input::Key(step.name, true);
                _phase = 1;
                return Outcome::Pending;
            }
            ui::Input::Key(step.name, false);
            return Outcome::DoneYield;

        case Kind::Text:
            ui::Input::Text(step.name);
            return Outcome::DoneYield;

        case Kind::Snapshot:
            // Only the path is noted here, as the frame is not drawn yet. Yielding also keeps a
            // second snapshot step from overwriting the path in the same frame.
            _snapshot = (std::filesystem::path(_snapshotDir) / (step.name + ".png")).string();
            return Outcome::DoneYield;

        case Kind::ExpectActive: {
            scene::SceneObject* object = FindObject(step.path);
            // A missing object counts as inactive, so expecting an inactive object also passes
            // when the object is gone. Only the failure message tells the two apart.
            bool active = object && object->ActiveInHierarchy();
            if (active != step.boolValue)
                return Fail(step,
                            fmt::format("expected \"{}\" to be {}, but it is {}", step.path,
                                        step.boolValue ? "active" : "inactive",
                                        object ? (active ? "active" : "inactive") : "missing"));
            return Outcome::Continue;
        }

        case Kind::ExpectText: {
            scene::SceneObject* object = FindObject(step.path);
            if (!object)
                return Fail(step,
                            "no object " + core::QuoteText(step.path) + " in the loaded scenes");
            if (!HasText(*object))
                return Fail(step,
                            "object " + core::QuoteText(step.path) + " has no Text or InputField");
            const std::string text = ObjectText(*object);
            if (text != step.textValue)
                return Fail(
                    step, fmt::format("expected text \"{}\", found \"{}\"", step.textValue, text));
            return Outcome::Continue;
        }

        case Kind::ExpectNoErrors: {
            // Compares the reported total with zero rather than with an earlier count. The message
            // reads "1 unhandled error was reported" or "2 unhandled errors were reported".
            int count = core::UnhandledErrors::ReportedCount();
            if (count > 0)
                return Fail(step, fmt::format("{} unhandled error{} reported (see the log)", count,
                                              count == 1 ? " was" : "s were"));
            return Outcome::Continue;
        }

        case Kind::Quit:
            return Outcome::Quit;
    }
    // Each Kind returns inside the switch, so only a value outside the enum gets here, and such a
    // step is skipped.
    return Outcome::Continue;
}

}  // namespace app
