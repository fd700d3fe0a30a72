#pragma once
// One step of an input script (docs/scripting.md), parsed and checked.

#include <optional>
#include <string>

namespace app {

struct ScriptStep {
    enum class Kind {
        Wait,
        WaitFor,
        Tap,
        Down,
        Up,
        Drag,
        Key,
        Text,
        Snapshot,
        ExpectActive,
        ExpectText,
        ExpectNoErrors,
        Quit
    };
    Kind kind = Kind::Wait;
    int index = 0;       // 1-based position in the script
    std::string source;  // the step's JSON, for messages
    double seconds = 0;  // wait, drag duration, waitFor timeout
    std::string path;    // object path (waitFor, tap, down, up, drag, expect*)
    int pointer = 0;     // down, up, tap, drag
    float fromU = 0.5f, fromV = 0.5f, toU = 0.5f, toV = 0.5f;  // drag; down/up "at"
    std::string name;                                          // key name, snapshot name, text
    std::optional<bool> keyDown;  // key: only down (true) or only up (false)
    bool boolValue = false;       // expectActive
    std::string textValue;        // expectText, waitFor with "showing"
    bool waitForText = false;     // waitFor also waits for textValue
};

}  // namespace app
