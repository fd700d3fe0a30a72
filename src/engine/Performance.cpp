/*
 * Turns a JSON performance into a checked, time-ordered list of events and plays that list on a
 * sound engine. Load reads the text and hands it to Parse, which refuses the whole performance at
 * the first bad field, so the player only meets values within range. PerformancePlayer is then
 * driven by repeated Advance calls with a growing time: each call first ends the held effects that
 * are due, then starts the events that are due. Starting a held effect queues its stop together
 * with the id the engine returned, and Finished reports true only once both the event list and
 * that queue are used up.
 */
#include "engine/Performance.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/BoundedJson.h"
#include "core/QuoteText.h"
#include "engine/SoundEngineController.h"
#include "engine/TimingOptions.h"

namespace engine {
namespace {

using Action = PerformanceEvent::Action;
using nlohmann::json;

// Limits of a performance file. An hour is far beyond any performance yet and keeps
// every frame count of a render within an int; effect parameters take the ranges of the
// mixer's units (docs/mixer.md), so nothing is clamped there without a word.
constexpr double kMaxSeconds = 3600;
constexpr size_t kMaxEvents = 100000;

// The place of the event being parsed, put in front of each of its error messages, such as
// "events[3] (at 1.5 s): no action". The time stays 0 until "at" has been checked, so errors about
// "at" itself that come before that show 0 s.
struct Context {
    int index;
    double at;
    std::string Where() const {
        std::ostringstream s;
        s << "events[" << index << "] (at " << at << " s)";
        return s.str();
    }
    // Being noreturn lets callers use an iterator right after the check that calls this, and lets
    // value-returning helpers end in a catch block without a return.
    [[noreturn]] void Fail(const std::string& what) const {
        throw PerformanceError(Where() + ": " + what);
    }
};

// Reads a required number from an action's parameter object. The range error from core is rethrown
// through Fail, so that it also names the event and callers have a single exception type to
// handle.
double Number(const Context& ctx, const json& obj, const char* key, const std::string& action,
              double lo, double hi) {
    auto it = obj.find(key);
    if (it == obj.end())
        ctx.Fail("\"" + action + "\" needs \"" + key + "\"");
    try {
        return core::NumberIn(*it, action + "." + key, lo, hi);
    } catch (const core::JsonFieldError& e) {
        ctx.Fail(e.what());
    }
}

// An absent key gives the fallback, but a present one must be a real JSON boolean: 1 or "true" is
// refused rather than converted.
bool Bool(const Context& ctx, const json& obj, const char* key, const std::string& action,
          bool fallback) {
    auto it = obj.find(key);
    if (it == obj.end())
        return fallback;
    if (!it->is_boolean())
        ctx.Fail("\"" + action + "." + key + "\" must be true or false");
    return it->get<bool>();
}

// Sound ids count from 0, so with 48 sounds the valid ids are 0 to 47.
int SoundId(const Context& ctx, const json& v, const std::string& action, int soundCount) {
    if (!v.is_number())
        ctx.Fail("\"" + action + "\" must be a sound id");
    try {
        return static_cast<int>(core::IntegerIn(v, action, 0, soundCount - 1));
    } catch (const core::JsonFieldError& e) {
        ctx.Fail(e.what());
    }
}

// Takes the whole event, not the action's value, because "hold" stands beside the action. It is
// limited by kMaxSeconds and not by the performance's length, so a hold may run past the end;
// Finished then waits for its stop.
double Hold(const Context& ctx, const json& e) {
    auto it = e.find("hold");
    if (it == e.end())
        ctx.Fail("an effect needs \"hold\" (seconds)");
    try {
        return core::NumberIn(*it, "hold", 0, kMaxSeconds);
    } catch (const core::JsonFieldError& err) {
        ctx.Fail(err.what());
    }
}

// The keys Parse accepts as actions. Each name needs its own branch in Parse: a name added only
// here would pass the key check and be stored with the event's defaults, which play loop 0.
const std::vector<std::string>& ActionNames() {
    static const std::vector<std::string> names = {
        "loop",          "oneshot",      "stopAll", "delay", "flanger", "stutter",
        "tremolo",       "distortion",   "filter",  "pitch", "xy",      "channelVolume",
        "channelFilter", "masterVolume", "mute",    "tempo"};
    return names;
}

// [first, second] of a pair action; the first an integer within 0..firstMax.
void Pair(const Context& ctx, const json& v, const std::string& action, const char* first,
          int64_t firstMax, double lo, double hi, int& id, float& value) {
    // Exactly two elements are required, so the indexing below stays in bounds. For example,
    // "channelVolume": [2, 0.5] gives id 2 and value 0.5.
    if (!v.is_array() || v.size() != 2)
        ctx.Fail("\"" + action + "\" must be [" + first + ", value]");
    try {
        id = static_cast<int>(core::IntegerIn(v[0], action + "." + first, 0, firstMax));
        value = static_cast<float>(core::NumberIn(v[1], action + ".value", lo, hi));
    } catch (const core::JsonFieldError& e) {
        ctx.Fail(e.what());
    }
}

// The metronome's fields: "metronome", "metronomeVolume" (0..1), "metronomeRecorded",
// "countIn" and "barLocked".
void ParseMetronomeFields(const json& doc, TimingOptions& timing) {
    // An absent key leaves the output untouched, which is how the defaults in TimingOptions
    // survive.
    auto flag = [&](const char* key, bool& out) {
        auto it = doc.find(key);
        if (it == doc.end())
            return;
        if (!it->is_boolean())
            throw PerformanceError(std::string("\"") + key + "\" must be true or false");
        out = it->get<bool>();
    };
    flag("metronome", timing.metronome);
    flag("metronomeRecorded", timing.metronomeRecorded);
    flag("countIn", timing.countIn);
    flag("barLocked", timing.barLockedRecording);
    if (auto it = doc.find("metronomeVolume"); it != doc.end()) {
        try {
            timing.metronomeVolume =
                static_cast<float>(core::NumberIn(*it, "metronomeVolume", 0, 1));
        } catch (const core::JsonFieldError& e) {
            throw PerformanceError(e.what());
        }
    }
}

}  // namespace

// The list of valid names is built only for the error message. It is written out by hand, so a new
// quantum has to be added to it as well for the message to stay complete.
LaunchQuantum ParseQuantumName(std::string_view name, const std::string& what) {
    if (auto q = ParseLaunchQuantum(name))
        return *q;
    std::string names;
    for (auto q : {LaunchQuantum::None, LaunchQuantum::Beat, LaunchQuantum::HalfBar,
                   LaunchQuantum::Bar, LaunchQuantum::TwoBars, LaunchQuantum::FourBars})
        names += (names.empty() ? "" : ", ") + std::string(ToString(q));
    throw PerformanceError(what + ": unknown launch quantum " + core::QuoteText(name) +
                           " (one of " + names + ")");
}

// Works from the top-level fields down to the events, because each event's time is checked against
// the length read first. Nothing is returned on an error: the first one throws and the partly
// filled result is dropped.
Performance Performance::Parse(const json& doc, int soundCount, int channels) {
    if (!doc.is_object())
        throw PerformanceError("a performance is a JSON object");
    Performance p;
    auto secs = doc.find("seconds");
    // Zero is refused here because the range check below starts at 0 and would let it through. The
    // negated comparison also catches NaN, for which "<= 0" would be false.
    if (secs == doc.end() || !secs->is_number() || !(secs->get<double>() > 0))
        throw PerformanceError("\"seconds\" must be a positive number");
    try {
        p.seconds = core::NumberIn(*secs, "seconds", 0, kMaxSeconds);
    } catch (const core::JsonFieldError& e) {
        throw PerformanceError(e.what());
    }
    if (auto tempo = doc.find("tempo"); tempo != doc.end()) {
        try {
            p.tempoPercent = static_cast<int>(core::IntegerIn(
                *tempo, "tempo", TimingOptions::kMinTempoPercent, TimingOptions::kMaxTempoPercent));
        } catch (const core::JsonFieldError& e) {
            throw PerformanceError(std::string(e.what()) + " (percent of the kit's tempo)");
        }
    }
    ParseMetronomeFields(doc, p.timing);
    if (auto q = doc.find("quantize"); q != doc.end()) {
        if (!q->is_string())
            throw PerformanceError("\"quantize\" must be the name of a launch quantum");
        p.quantum = ParseQuantumName(q->get_ref<const std::string&>(), "\"quantize\"");
    }
    auto evs = doc.find("events");
    if (evs == doc.end() || !evs->is_array())
        throw PerformanceError("\"events\" must be an array");
    // Checked before the loop so that an oversized list is refused without building any events.
    if (evs->size() > kMaxEvents)
        throw PerformanceError("\"events\" holds " + std::to_string(evs->size()) +
                               " events, at most " + std::to_string(kMaxEvents));
    int index = 0;
    for (const auto& e : *evs) {
        Context ctx{index, 0};
        if (!e.is_object())
            ctx.Fail("an event is a JSON object");
        auto at = e.find("at");
        if (at == e.end() || !at->is_number() || !(at->get<double>() >= 0))
            ctx.Fail("\"at\" must be a number of seconds >= 0");
        // Stored in the context first, so that every later message for this event shows its time.
        ctx.at = at->get<double>();
        // An event exactly at the end is allowed: with 10 seconds, "at": 10 passes and "at": 10.1
        // fails.
        if (ctx.at > p.seconds)
            ctx.Fail("starts after the performance ends (\"at\" must be within " +
                     core::RangeText(0, p.seconds) + " s)");

        std::string action;
        // The action is whichever key is neither "at" nor "hold". An unknown key is an error, so a
        // misspelled action is reported by name, and so is a second action in the same event.
        for (const auto& [key, value] : e.items()) {
            if (key == "at" || key == "hold")
                continue;
            if (std::find(ActionNames().begin(), ActionNames().end(), key) == ActionNames().end())
                ctx.Fail("unknown action " + core::QuoteText(key));
            if (!action.empty())
                ctx.Fail("two actions (\"" + action + "\" and \"" + key + "\")");
            action = key;
        }
        if (action.empty())
            ctx.Fail("no action");

        PerformanceEvent ev;
        ev.at = ctx.at;
        // The position in the file is kept because the sort at the end may move the event.
        ev.index = index;
        const json& v = e.at(action);
        // Must run before param: a lookup in a value that is no object finds nothing, so "delay":
        // 5 would be reported as lacking "time" instead of having the wrong type.
        auto needObject = [&] {
            if (!v.is_object())
                ctx.Fail("\"" + action + "\" must be an object of parameters");
        };
        auto param = [&](const char* key, double lo, double hi) {
            return static_cast<float>(Number(ctx, v, key, action, lo, hi));
        };
        if (action == "loop") {
            ev.action = Action::Loop;
            ev.id = SoundId(ctx, v, action, soundCount);
        } else if (action == "oneshot") {
            ev.action = Action::Oneshot;
            ev.id = SoundId(ctx, v, action, soundCount);
        } else if (action == "stopAll") {
            // Only true makes sense as a value; false is refused rather than taken as an event
            // that does nothing.
            if (!v.is_boolean() || !v.get<bool>())
                ctx.Fail("\"stopAll\" must be true");
            ev.action = Action::StopAll;
        } else if (action == "delay") {
            needObject();
            ev.action = Action::Delay;
            // The order of a, b and c in each branch is a contract with PerformancePlayer::Start,
            // which passes them on by position. Units differ between effects: the delay's mix is 0
            // to 1, the flanger's 0 to 100.
            ev.a = param("time", 0, 5000);
            ev.b = param("feedback", 0, 1);
            ev.c = param("mix", 0, 1);
            ev.hold = Hold(ctx, e);
        } else if (action == "flanger") {
            needObject();
            ev.action = Action::Flanger;
            ev.a = param("mix", 0, 100);
            ev.b = param("depth", 0, 1);
            ev.c = param("rate", 0, 20);
            ev.hold = Hold(ctx, e);
        } else if (action == "stutter") {
            needObject();
            ev.action = Action::Stutter;
            // At least 1 because StartStutter cuts the time to whole milliseconds and leaves the
            // loops unchanged when that gives 0.
            ev.a = param("time", 1, 10000);
            ev.hold = Hold(ctx, e);
        } else if (action == "tremolo") {
            needObject();
            ev.action = Action::Tremolo;
            ev.a = param("frequency", 0.1, 20);
            ev.hold = Hold(ctx, e);
        } else if (action == "distortion") {
            needObject();
            ev.action = Action::Distortion;
            ev.a = param("gain", 0, 1);
            ev.hold = Hold(ctx, e);
        } else if (action == "filter") {
            needObject();
            ev.action = Action::Filter;
            ev.a = param("freq", 10, 22000);
            // Without "sweep" the cutoff jumps to its value at once instead of gliding there.
            ev.flag = Bool(ctx, v, "sweep", action, false);
            ev.hold = Hold(ctx, e);
        } else if (action == "pitch") {
            needObject();
            ev.action = Action::Pitch;
            ev.a = param("pitch", 0.01, 5);
            ev.flag = Bool(ctx, v, "sweep", action, false);
            ev.hold = Hold(ctx, e);
        } else if (action == "xy") {
            if (!v.is_array() || v.size() != 2)
                ctx.Fail("\"xy\" must be [x, y]");
            // The coordinates are array elements without keys, so the keyed param helper cannot
            // read them.
            try {
                ev.a = static_cast<float>(core::NumberIn(v[0], "xy.x", 0, 1));
                ev.b = static_cast<float>(core::NumberIn(v[1], "xy.y", 0, 1));
            } catch (const core::JsonFieldError& err) {
                ctx.Fail(err.what());
            }
            ev.action = Action::XY;
            ev.hold = Hold(ctx, e);
        } else if (action == "channelVolume") {
            ev.action = Action::ChannelVolume;
            Pair(ctx, v, action, "channel", channels - 1, 0, 1, ev.id, ev.a);
        } else if (action == "channelFilter") {
            ev.action = Action::ChannelFilter;
            // The sign picks the side: values below 0 pull one band frequency down, values above 0
            // push the other up, and 0 is the neutral middle.
            Pair(ctx, v, action, "channel", channels - 1, -1, 1, ev.id, ev.a);
        } else if (action == "masterVolume") {
            ev.action = Action::MasterVolume;
            try {
                ev.a = static_cast<float>(core::NumberIn(v, "masterVolume", 0, 1));
            } catch (const core::JsonFieldError& err) {
                ctx.Fail(err.what());
            }
        } else if (action == "tempo") {
            ev.action = Action::Tempo;
            try {
                // The percentage travels in the id field, where Start picks it up again.
                ev.id = static_cast<int>(core::IntegerIn(
                    v, "tempo", TimingOptions::kMinTempoPercent, TimingOptions::kMaxTempoPercent));
            } catch (const core::JsonFieldError& err) {
                ctx.Fail(std::string(err.what()) + " (percent of the kit's tempo)");
            }
        } else if (action == "mute") {
            if (!v.is_boolean())
                ctx.Fail("\"mute\" must be true or false");
            ev.action = Action::Mute;
            ev.flag = v.get<bool>();
        }
        p.events.push_back(ev);
        ++index;
    }
    // Advance walks the events with a single cursor and so needs them in time order. The sort is
    // stable so that events at the same time keep their file order: a master volume listed before
    // a loop, both at 2 s, is still set first.
    std::stable_sort(
        p.events.begin(), p.events.end(),
        [](const PerformanceEvent& x, const PerformanceEvent& y) { return x.at < y.at; });
    return p;
}

// Puts the path in front of Parse's messages. The JSON reader is handed the path itself, so its
// errors are passed on as they are.
Performance Performance::Load(const std::string& path, int soundCount, int channels) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw PerformanceError(path + ": cannot open the performance file");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw PerformanceError(path + ": cannot read the performance file");
    json doc;
    try {
        doc = core::ParseBoundedJson(text.str(), path);
    } catch (const core::JsonTextError& e) {
        throw PerformanceError(e.what());
    }
    try {
        return Parse(doc, soundCount, channels);
    } catch (const PerformanceError& e) {
        throw PerformanceError(path + ": " + e.what());
    }
}

// Both arguments are kept as references and must outlive the player.
PerformancePlayer::PerformancePlayer(const Performance& performance, SoundEngineController& engine)
    : _performance(performance), _engine(engine) {}

// Expects times that never go back. A late call catches up by firing everything due, in order.
// Since stops run before starts, an effect with a hold of 0 still sounds until the next call: its
// stop is queued after the stop loop has passed.
void PerformancePlayer::Advance(double seconds) {
    // Stops first, in time order, so a stop and a new start of one effect in the same
    // frame leave the new one running.
    std::stable_sort(_stops.begin(), _stops.end(),
                     [](const PendingStop& a, const PendingStop& b) { return a.at < b.at; });
    while (!_stops.empty() && _stops.front().at <= seconds) {
        // Copied because the erase would invalidate a reference to the front element.
        PendingStop s = _stops.front();
        _stops.erase(_stops.begin());
        Stop(s);
    }
    while (_next < _performance.events.size() && _performance.events[_next].at <= seconds) {
        Start(_performance.events[_next], seconds);
        ++_next;
    }
}

// Passing the end time is not enough: in a 10-second performance, an effect started at 9 and held
// for 3 keeps this false until Advance has run its stop at 12.
bool PerformancePlayer::Finished(double seconds) const {
    return seconds >= _performance.seconds && _next >= _performance.events.size() && _stops.empty();
}

// Instant actions return from the switch. Held effects break out of it, so that the shared line at
// the end queues their stop.
void PerformancePlayer::Start(const PerformanceEvent& e, double /*now*/) {
    int fxId = 0;
    switch (e.action) {
        case Action::Loop:
            _engine.PressLoop(e.id);
            return;
        case Action::Oneshot:
            _engine.PressOneshot(e.id);
            return;
        case Action::StopAll:
            _engine.StopAll();
            return;
        case Action::ChannelVolume:
            _engine.SetChannelVolume(e.id, e.a);
            return;
        case Action::ChannelFilter:
            _engine.SetChannelFilter(e.id, e.a);
            return;
        case Action::MasterVolume:
            _engine.SetMasterVolume(e.a);
            return;
        case Action::Mute:
            _engine.SmoothMute(e.flag);
            return;
        case Action::Tempo: {
            // Reads the current options and changes only the tempo, so the metronome and other
            // timing settings stay as they are.
            TimingOptions options = _engine.GetTimingOptions();
            options.tempoPercent = e.id;
            _engine.SetTimingOptions(options);
            return;
        }
        case Action::Delay:
            fxId = _engine.StartDelay(e.a, e.b, e.c);
            break;
        case Action::Flanger:
            fxId = _engine.StartFlanger(e.a, e.b, e.c);
            break;
        case Action::Stutter:
            fxId = _engine.StartStutter(e.a);
            break;
        case Action::Tremolo:
            fxId = _engine.StartTremolo(e.a);
            break;
        case Action::Distortion:
            fxId = _engine.StartDistortion(e.a);
            break;
        case Action::Filter:
            fxId = _engine.StartFilter(e.a, e.flag);
            break;
        case Action::Pitch:
            fxId = _engine.StartPitch(e.a, e.flag);
            break;
        case Action::XY:
            // The XY filter has no start id, so its queued stop carries 0 and Stop does not use
            // it.
            _engine.SetXYActive(true);
            _engine.SetXY(0, e.a, e.b);
            break;
    }
    // Counted from the event's own time, not from the frame that started it, so frame delays do
    // not add up: an event at 1.0 held for 0.5 is due to stop at 1.5 even if it started at 1.01.
    _stops.push_back({e.at + e.hold, e.action, fxId, e.index});
}

// Overlapping starts of one effect each queue a stop, and the engine ignores those with an
// outdated id. A delay at 1 s held for 2 and another at 2 s held for 3 give stops at 3 and 5; only
// the one at 5 ends the delay.
void PerformancePlayer::Stop(const PendingStop& s) {
    switch (s.action) {
        case Action::Delay:
            _engine.StopDelay(s.fxId);
            break;
        case Action::Flanger:
            _engine.StopFlanger(s.fxId);
            break;
        case Action::Stutter:
            _engine.StopStutter(s.fxId);
            break;
        case Action::Tremolo:
            _engine.StopTremolo(s.fxId);
            break;
        case Action::Distortion:
            _engine.StopDistortion(s.fxId);
            break;
        case Action::Filter:
            _engine.StopFilter(s.fxId);
            break;
        case Action::Pitch:
            _engine.StopPitch(s.fxId);
            break;
        case Action::XY:
            _engine.SetXYActive(false);
            break;
        default:
            break;
    }
}

}  // namespace engine
