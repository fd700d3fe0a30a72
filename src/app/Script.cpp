/*
 * Turns the JSON text of a script into a list of checked steps; nothing is executed here. Load
 * reads the file and passes its text to Parse, which hands each array element to ParseStep. That
 * finds the step's action in a table, refuses keys the action does not take and fills in the
 * fields its kind uses. The helpers report a bad value as StepError, and Parse turns it into a
 * ScriptError with the file and step number. One bad step rejects the whole script.
 */
#include "app/Script.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "core/BoundedJson.h"
#include "core/QuoteText.h"

namespace app {

namespace {

using nlohmann::json;
using Kind = ScriptStep::Kind;

// One row of the action table: the key that names the action in a step, and the kind it becomes.
struct Action {
    const char* key;
    Kind kind;
    std::set<std::string> allowed;  // other keys the step may carry
};

// A new action needs a row here, a case in ParseStep's switch and a mention in its "no action"
// message.
const Action kActions[] = {
    {"wait", Kind::Wait, {}},
    {"waitFor", Kind::WaitFor, {"timeout", "showing"}},
    {"tap", Kind::Tap, {"pointer", "at"}},
    {"down", Kind::Down, {"pointer", "at"}},
    {"up", Kind::Up, {"pointer", "at"}},
    {"drag", Kind::Drag, {"from", "to", "seconds", "pointer"}},
    {"key", Kind::Key, {"down", "up"}},
    {"text", Kind::Text, {}},
    {"snapshot", Kind::Snapshot, {}},
    {"expectActive", Kind::ExpectActive, {"value"}},
    {"expectText", Kind::ExpectText, {"value"}},
    {"expectNoErrors", Kind::ExpectNoErrors, {}},
    {"quit", Kind::Quit, {}},
};

// Limits of a script: a day of waiting covers the longest soak run; a drag is a gesture of
// at most a minute; paths, names and typed text are a few hundred characters at most.
constexpr double kMaxWaitSeconds = 86400;
constexpr double kMaxDragSeconds = 60;
constexpr size_t kMaxPathBytes = 1024;
constexpr size_t kMaxTextBytes = 4096;
constexpr size_t kMaxSteps = 100000;
// Limits only the excerpt of a step shown in messages, not the step itself.
constexpr size_t kMaxSourceChars = 80;

// A fault within one step, worded without file or position, which Parse adds. Helpers convert
// other field errors to this type, because Parse catches only this one around a step.
class StepError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Accepts finite numbers from 0 to max, both included. The type test comes first, since
// get<double>() throws the JSON library's own exception for a value such as a string.
double Seconds(const json& v, const char* what, double max = kMaxWaitSeconds) {
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 ||
        v.get<double>() > max)
        throw StepError(std::string("\"") + what + "\" must be a number of seconds within " +
                        core::RangeText(0, max));
    return v.get<double>();
}

// For values where an empty string makes no sense, such as paths and names. The type and emptiness
// get their own message before StringOf applies the length limit.
std::string NonEmptyString(const json& v, const char* what, size_t maxBytes = kMaxPathBytes) {
    if (!v.is_string() || v.get<std::string>().empty())
        throw StepError(std::string("\"") + what + "\" must be a non-empty string");
    try {
        return core::StringOf(v, what, maxBytes);
    } catch (const core::JsonFieldError& e) {
        throw StepError(e.what());
    }
}

// Makes no emptiness test of its own, unlike NonEmptyString. Callers check the type first to give
// a message that fits their key.
std::string AnyString(const json& v, const char* what) {
    try {
        return core::StringOf(v, what, kMaxTextBytes);
    } catch (const core::JsonFieldError& e) {
        throw StepError(e.what());
    }
}

void UV(const json& v, const char* what, float* u, float* w) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        throw StepError(std::string("\"") + what + "\" must be [u, v] with numbers in 0..1");
    double a = v[0].get<double>(), b = v[1].get<double>();
    // Written as a negated "inside" test, so a value that compares false with everything is
    // refused too. The outputs are assigned only after both numbers have passed.
    if (!(a >= 0 && a <= 1 && b >= 0 && b <= 1))
        throw StepError(std::string("\"") + what + "\" must be [u, v] with numbers in 0..1");
    *u = static_cast<float>(a);
    *w = static_cast<float>(b);
}

int Pointer(const json& step) {
    if (!step.contains("pointer"))
        return 0;
    const json& v = step["pointer"];
    // The integer test refuses 2.0 as well as text. A huge unsigned value turns negative as
    // int64_t (18446744073709551615 becomes -1) and is refused by the lower bound.
    if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 63)
        throw StepError("\"pointer\" must be an integer 0..63");
    return v.get<int>();
}

// Snapshot names become file names: no directories, nothing hidden.
bool IsSafeName(const std::string& name) {
    // The leading dot test also rules out "." and "..", and the character test below rules out
    // slashes: "shot-1.png" passes, "a/b" does not.
    if (name.empty() || name.size() > 100 || name[0] == '.')
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

// Works in three passes: find the one action, refuse keys that do not belong to it, then read the
// values. A misspelt option is therefore an error and not silently ignored.
ScriptStep ParseStep(const json& step) {
    if (!step.is_object())
        throw StepError("a step must be an object such as {\"tap\": \"Root/Button\"}");
    // "down" and "up" are actions of their own (pointer down/up on a path) and also the
    // options of "key" (only that half of the key press): with "key" they are options.
    const bool isKey = step.contains("key");
    const Action* action = nullptr;
    for (const Action& a : kActions)
        if (step.contains(a.key)) {
            const std::string_view name = a.key;
            // In {"key": "A", "down": true} the row for "down" is skipped, which leaves "key" as
            // the only action. Without this the step would be refused for having two.
            if (isKey && (name == "down" || name == "up"))
                continue;
            if (action)
                throw StepError(std::string("a step has one action; found \"") + action->key +
                                "\" and \"" + a.key + "\"");
            action = &a;
        }
    if (!action)
        throw StepError(
            "no action (wait, waitFor, tap, down, up, drag, key, text, snapshot, "
            "expectActive, expectText, expectNoErrors, quit)");
    for (auto it = step.begin(); it != step.end(); ++it)
        if (it.key() != action->key && !action->allowed.count(it.key()))
            throw StepError("unknown key " + core::QuoteText(it.key()) + " for \"" + action->key +
                            "\"");

    ScriptStep s;
    s.kind = action->kind;
    const json& v = step[action->key];
    // Fields a case does not set keep the defaults of ScriptStep.
    switch (s.kind) {
        case Kind::Wait:
            s.seconds = Seconds(v, "wait");
            break;
        case Kind::WaitFor:
            s.path = NonEmptyString(v, "waitFor");
            // Without "timeout" the wait is limited to 10 seconds.
            s.seconds = step.contains("timeout") ? Seconds(step["timeout"], "timeout") : 10.0;
            if (step.contains("showing")) {
                if (!step["showing"].is_string())
                    throw StepError("\"showing\" of \"waitFor\" must be a string");
                // A flag of its own, so that waiting for an empty text can be told apart from not
                // waiting for a text.
                s.waitForText = true;
                s.textValue = AnyString(step["showing"], "showing");
            }
            break;
        case Kind::Tap:
        case Kind::Down:
        case Kind::Up:
            s.path = NonEmptyString(v, action->key);
            s.pointer = Pointer(step);
            if (step.contains("at"))
                UV(step["at"], "at", &s.fromU, &s.fromV);
            // The end point equals the start point, since these actions happen in one place: "at":
            // [0.2, 0.8] sets both to it.
            s.toU = s.fromU;
            s.toV = s.fromV;
            break;
        case Kind::Drag:
            s.path = NonEmptyString(v, "drag");
            s.pointer = Pointer(step);
            if (!step.contains("from") || !step.contains("to"))
                throw StepError("\"drag\" needs \"from\" and \"to\"");
            UV(step["from"], "from", &s.fromU, &s.fromV);
            UV(step["to"], "to", &s.toU, &s.toV);
            s.seconds = step.contains("seconds")
                            ? Seconds(step["seconds"], "seconds", kMaxDragSeconds)
                            : 0.3;
            break;
        case Kind::Key:
            s.name = NonEmptyString(v, "key", 64);
            if (step.contains("down") && step.contains("up"))
                throw StepError("\"key\" takes \"down\" or \"up\", not both");
            for (const char* edge : {"down", "up"})
                if (step.contains(edge)) {
                    // Only true is accepted, as {"down": false} could be read as "up" or as "no
                    // option". "down" stores true in keyDown and "up" stores false; with neither,
                    // keyDown keeps its default.
                    if (!step[edge].is_boolean() || !step[edge].get<bool>())
                        throw StepError(std::string("\"") + edge + "\" must be true");
                    s.keyDown = std::string(edge) == "down";
                }
            break;
        case Kind::Text:
            if (!v.is_string())
                throw StepError("\"text\" must be a string");
            s.name = AnyString(v, "text");
            break;
        case Kind::Snapshot:
            s.name = NonEmptyString(v, "snapshot");
            if (!IsSafeName(s.name))
                throw StepError("snapshot name " + core::QuoteText(s.name) +
                                " must be a plain file name (letters, digits, '-', '_', '.')");
            break;
        case Kind::ExpectActive:
            s.path = NonEmptyString(v, "expectActive");
            if (!step.contains("value") || !step["value"].is_boolean())
                throw StepError("\"expectActive\" needs \"value\": true or false");
            s.boolValue = step["value"].get<bool>();
            break;
        case Kind::ExpectText:
            s.path = NonEmptyString(v, "expectText");
            if (!step.contains("value") || !step["value"].is_string())
                throw StepError("\"expectText\" needs \"value\": a string");
            s.textValue = AnyString(step["value"], "value");
            break;
        case Kind::ExpectNoErrors:
            // The value must be true: false is an error here, not a way to switch the step off.
            // "quit" follows the same rule.
            if (!v.is_boolean() || !v.get<bool>())
                throw StepError("\"expectNoErrors\" must be true");
            break;
        case Kind::Quit:
            if (!v.is_boolean() || !v.get<bool>())
                throw StepError("\"quit\" must be true");
            break;
    }
    return s;
}

}  // namespace

Script Script::Load(const std::string& file) {
    // Opened as binary so that the bytes reach the parser unchanged.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ScriptError(file + ": cannot open the script");
    std::stringstream text;
    text << in.rdbuf();
    // Tells a failed read apart from an empty file, which is passed to Parse as an empty string.
    if (in.bad())
        throw ScriptError(file + ": cannot read the script");
    return Parse(text.str(), file);
}

Script Script::Parse(const std::string& text, const std::string& fileName) {
    json root;
    try {
        root = core::ParseBoundedJson(text, fileName);
    } catch (const core::JsonTextError& e) {
        throw ScriptError(fileName + ": not valid JSON (" + e.Detail() + ")");
    }
    if (!root.is_array())
        throw ScriptError(fileName + ": a script is a JSON array of steps");
    // Checked before the loop, so an oversized script is refused without looking at its steps. An
    // empty array is accepted and gives a script with no steps.
    if (root.size() > kMaxSteps)
        throw ScriptError(fileName + ": " + std::to_string(root.size()) + " steps, at most " +
                          std::to_string(kMaxSteps));
    Script script;
    script._file = fileName;
    int index = 0;
    for (const json& step : root) {
        // Steps count from 1, in messages as well as in ScriptStep::index.
        ++index;
        try {
            ScriptStep s = ParseStep(step);
            s.index = index;
            // Shown in messages: the step's text, shortened and escaped.
            s.source = core::ShortenText(step.dump(), kMaxSourceChars);
            script._steps.push_back(std::move(s));
        } catch (const StepError& e) {
            throw ScriptError(fileName + ": step " + std::to_string(index) + " " +
                              core::ShortenText(step.dump(), kMaxSourceChars) + ": " + e.what());
        }
    }
    return script;
}

// Answers from the parsed steps alone, so it can be asked before the script runs. Stops at the
// first snapshot found.
bool Script::HasSnapshots() const {
    for (const auto& s : _steps)
        if (s.kind == ScriptStep::Kind::Snapshot)
            return true;
    return false;
}

}  // namespace app
