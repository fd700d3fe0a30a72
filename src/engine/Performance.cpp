#include "engine/Performance.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/SoundEngineController.h"

namespace engine {
namespace {

using Action = PerformanceEvent::Action;
using nlohmann::json;

struct Context {
    int index;
    double at;
    std::string Where() const {
        std::ostringstream s;
        s << "events[" << index << "] (at " << at << " s)";
        return s.str();
    }
    [[noreturn]] void Fail(const std::string& what) const {
        throw PerformanceError(Where() + ": " + what);
    }
};

double Number(const Context& ctx, const json& obj, const char* key, const std::string& action) {
    auto it = obj.find(key);
    if (it == obj.end())
        ctx.Fail("\"" + action + "\" needs \"" + key + "\"");
    if (!it->is_number())
        ctx.Fail("\"" + action + "." + key + "\" must be a number");
    double v = it->get<double>();
    if (!std::isfinite(v))
        ctx.Fail("\"" + action + "." + key + "\" must be finite");
    return v;
}

bool Bool(const Context& ctx, const json& obj, const char* key, const std::string& action,
          bool fallback) {
    auto it = obj.find(key);
    if (it == obj.end())
        return fallback;
    if (!it->is_boolean())
        ctx.Fail("\"" + action + "." + key + "\" must be true or false");
    return it->get<bool>();
}

int SoundId(const Context& ctx, const json& v, const std::string& action, int soundCount) {
    if (!v.is_number_integer())
        ctx.Fail("\"" + action + "\" must be a sound id");
    int id = v.get<int>();
    if (id < 0 || id >= soundCount)
        ctx.Fail("sound id " + std::to_string(id) + " is outside 0.." +
                 std::to_string(soundCount - 1));
    return id;
}

double Hold(const Context& ctx, const json& e) {
    auto it = e.find("hold");
    if (it == e.end())
        ctx.Fail("an effect needs \"hold\" (seconds)");
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0)
        ctx.Fail("\"hold\" must be a number of seconds >= 0");
    return it->get<double>();
}

const std::vector<std::string>& ActionNames() {
    static const std::vector<std::string> names = {
        "loop",    "oneshot",       "stopAll",       "delay",        "flanger",
        "stutter", "tremolo",       "distortion",    "filter",       "pitch",
        "xy",      "channelVolume", "channelFilter", "masterVolume", "mute"};
    return names;
}

}  // namespace

Performance Performance::Parse(const json& doc, int soundCount, int channels) {
    if (!doc.is_object())
        throw PerformanceError("a performance is a JSON object");
    Performance p;
    auto secs = doc.find("seconds");
    if (secs == doc.end() || !secs->is_number() || secs->get<double>() <= 0 ||
        !std::isfinite(secs->get<double>()))
        throw PerformanceError("\"seconds\" must be a positive number");
    p.seconds = secs->get<double>();
    auto evs = doc.find("events");
    if (evs == doc.end() || !evs->is_array())
        throw PerformanceError("\"events\" must be an array");
    int index = 0;
    for (const auto& e : *evs) {
        Context ctx{index, 0};
        if (!e.is_object())
            ctx.Fail("an event is a JSON object");
        auto at = e.find("at");
        if (at == e.end() || !at->is_number() || !std::isfinite(at->get<double>()) ||
            at->get<double>() < 0)
            ctx.Fail("\"at\" must be a number of seconds >= 0");
        ctx.at = at->get<double>();
        if (ctx.at > p.seconds)
            ctx.Fail("starts after the performance ends");

        std::string action;
        for (const auto& [key, value] : e.items()) {
            if (key == "at" || key == "hold")
                continue;
            if (std::find(ActionNames().begin(), ActionNames().end(), key) == ActionNames().end())
                ctx.Fail("unknown action \"" + key + "\"");
            if (!action.empty())
                ctx.Fail("two actions (\"" + action + "\" and \"" + key + "\")");
            action = key;
        }
        if (action.empty())
            ctx.Fail("no action");

        PerformanceEvent ev;
        ev.at = ctx.at;
        ev.index = index;
        const json& v = e.at(action);
        auto needObject = [&] {
            if (!v.is_object())
                ctx.Fail("\"" + action + "\" must be an object of parameters");
        };
        if (action == "loop") {
            ev.action = Action::Loop;
            ev.id = SoundId(ctx, v, action, soundCount);
        } else if (action == "oneshot") {
            ev.action = Action::Oneshot;
            ev.id = SoundId(ctx, v, action, soundCount);
        } else if (action == "stopAll") {
            if (!v.is_boolean() || !v.get<bool>())
                ctx.Fail("\"stopAll\" must be true");
            ev.action = Action::StopAll;
        } else if (action == "delay") {
            needObject();
            ev.action = Action::Delay;
            ev.a = static_cast<float>(Number(ctx, v, "time", action));
            ev.b = static_cast<float>(Number(ctx, v, "feedback", action));
            ev.c = static_cast<float>(Number(ctx, v, "mix", action));
            if (ev.a < 0)
                ctx.Fail("\"delay.time\" must be >= 0 ms");
            if (ev.b < 0 || ev.b > 1 || ev.c < 0 || ev.c > 1)
                ctx.Fail("\"delay.feedback\" and \"delay.mix\" must be within 0..1");
            ev.hold = Hold(ctx, e);
        } else if (action == "flanger") {
            needObject();
            ev.action = Action::Flanger;
            ev.a = static_cast<float>(Number(ctx, v, "mix", action));
            ev.b = static_cast<float>(Number(ctx, v, "depth", action));
            ev.c = static_cast<float>(Number(ctx, v, "rate", action));
            if (ev.a < 0 || ev.a > 100)
                ctx.Fail("\"flanger.mix\" must be within 0..100 (%)");
            ev.hold = Hold(ctx, e);
        } else if (action == "stutter") {
            needObject();
            ev.action = Action::Stutter;
            ev.a = static_cast<float>(Number(ctx, v, "time", action));
            if (ev.a < 1)
                ctx.Fail("\"stutter.time\" must be at least 1 ms");
            ev.hold = Hold(ctx, e);
        } else if (action == "tremolo") {
            needObject();
            ev.action = Action::Tremolo;
            ev.a = static_cast<float>(Number(ctx, v, "frequency", action));
            if (ev.a <= 0)
                ctx.Fail("\"tremolo.frequency\" must be > 0 Hz");
            ev.hold = Hold(ctx, e);
        } else if (action == "distortion") {
            needObject();
            ev.action = Action::Distortion;
            ev.a = static_cast<float>(Number(ctx, v, "gain", action));
            if (ev.a < 0)
                ctx.Fail("\"distortion.gain\" must be >= 0");
            ev.hold = Hold(ctx, e);
        } else if (action == "filter") {
            needObject();
            ev.action = Action::Filter;
            ev.a = static_cast<float>(Number(ctx, v, "freq", action));
            ev.flag = Bool(ctx, v, "sweep", action, false);
            if (ev.a < 10 || ev.a > 22000)
                ctx.Fail("\"filter.freq\" must be within 10..22000 Hz");
            ev.hold = Hold(ctx, e);
        } else if (action == "pitch") {
            needObject();
            ev.action = Action::Pitch;
            ev.a = static_cast<float>(Number(ctx, v, "pitch", action));
            ev.flag = Bool(ctx, v, "sweep", action, false);
            if (ev.a <= 0 || ev.a > 5)
                ctx.Fail("\"pitch.pitch\" must be within 0..5");
            ev.hold = Hold(ctx, e);
        } else if (action == "xy") {
            if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
                ctx.Fail("\"xy\" must be [x, y]");
            ev.action = Action::XY;
            ev.a = v[0].get<float>();
            ev.b = v[1].get<float>();
            if (ev.a < 0 || ev.a > 1 || ev.b < 0 || ev.b > 1)
                ctx.Fail("\"xy\" values must be within 0..1");
            ev.hold = Hold(ctx, e);
        } else if (action == "channelVolume" || action == "channelFilter") {
            if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number())
                ctx.Fail("\"" + action + "\" must be [channel, value]");
            ev.id = v[0].get<int>();
            ev.a = v[1].get<float>();
            if (ev.id < 0 || ev.id >= channels)
                ctx.Fail("channel " + std::to_string(ev.id) + " is outside 0.." +
                         std::to_string(channels - 1));
            if (action == "channelVolume") {
                ev.action = Action::ChannelVolume;
                if (ev.a < 0 || ev.a > 1)
                    ctx.Fail("\"channelVolume\" value must be within 0..1");
            } else {
                ev.action = Action::ChannelFilter;
                if (ev.a < -1 || ev.a > 1)
                    ctx.Fail("\"channelFilter\" value must be within -1..1");
            }
        } else if (action == "masterVolume") {
            if (!v.is_number())
                ctx.Fail("\"masterVolume\" must be a number");
            ev.action = Action::MasterVolume;
            ev.a = v.get<float>();
            if (ev.a < 0 || ev.a > 1)
                ctx.Fail("\"masterVolume\" must be within 0..1");
        } else if (action == "mute") {
            if (!v.is_boolean())
                ctx.Fail("\"mute\" must be true or false");
            ev.action = Action::Mute;
            ev.flag = v.get<bool>();
        }
        p.events.push_back(ev);
        ++index;
    }
    std::stable_sort(
        p.events.begin(), p.events.end(),
        [](const PerformanceEvent& x, const PerformanceEvent& y) { return x.at < y.at; });
    return p;
}

Performance Performance::Load(const std::string& path, int soundCount, int channels) {
    std::ifstream in(path);
    if (!in)
        throw PerformanceError(path + ": cannot open the performance file");
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::parse_error& e) {
        throw PerformanceError(path + ": not valid JSON: " + e.what());
    }
    try {
        return Parse(doc, soundCount, channels);
    } catch (const PerformanceError& e) {
        throw PerformanceError(path + ": " + e.what());
    }
}

PerformancePlayer::PerformancePlayer(const Performance& performance, SoundEngineController& engine)
    : _performance(performance), _engine(engine) {}

void PerformancePlayer::Advance(double seconds) {
    // Stops first, in time order, so a stop and a new start of one effect in the same
    // frame leave the new one running.
    std::stable_sort(_stops.begin(), _stops.end(),
                     [](const PendingStop& a, const PendingStop& b) { return a.at < b.at; });
    while (!_stops.empty() && _stops.front().at <= seconds) {
        PendingStop s = _stops.front();
        _stops.erase(_stops.begin());
        Stop(s);
    }
    while (_next < _performance.events.size() && _performance.events[_next].at <= seconds) {
        Start(_performance.events[_next], seconds);
        ++_next;
    }
}

bool PerformancePlayer::Finished(double seconds) const {
    return seconds >= _performance.seconds && _next >= _performance.events.size() && _stops.empty();
}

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
            _engine.SetXYActive(true);
            _engine.SetXY(0, e.a, e.b);
            break;
    }
    _stops.push_back({e.at + e.hold, e.action, fxId, e.index});
}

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
