#pragma once
// Plays an input script through the same ui::Input as real input, one frame at a time:
// the app calls BeforeFrame() at the start of every frame and writes the requested
// snapshot after drawing the frame. An action step (tap, drag, key, text, snapshot...)
// ends the frame's steps, so at least one full frame runs between an action and the next
// step; expectations are checked against the scene as that frame left it.

#include <string>

#include "app/Script.h"

namespace app {

class ScriptRunner {
  public:
    enum class Status { Running, Finished, Failed };

    ScriptRunner(Script script, std::string snapshotDir);

    Status BeforeFrame();
    // The snapshot file to write for this frame (empty: none); cleared by the call.
    std::string TakeSnapshotPath();
    // "script <file>: step N {...}: <what went wrong>".
    const std::string& FailureMessage() const { return _failure; }

  private:
    enum class Outcome { Continue, DoneYield, Pending, Failed, Quit };
    Outcome Execute(const ScriptStep& step);
    Outcome Fail(const ScriptStep& step, const std::string& message);

    Script _script;
    std::string _snapshotDir;
    size_t _next = 0;
    int _phase = 0;
    int _loggedStep = 0;  // the last step whose start was logged
    double _stepStart = 0;
    float _fromX = 0, _fromY = 0, _toX = 0, _toY = 0;
    std::string _snapshot;
    std::string _failure;
    bool _finished = false;
};

}  // namespace app
