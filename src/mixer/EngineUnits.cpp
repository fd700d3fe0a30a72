// Effect units of the main thread's side: built-in and custom units, their parameters,
// bypass, reset and metering.

#include "mixer/Engine.h"

#include <algorithm>
#include <cmath>

#include "mixer/CustomDsp.h"
#include "mixer/Dsp.h"
#include "mixer/DspFactory.h"
#include "mixer/GroupNode.h"
#include "mixer/SoundData.h"
#include "mixer/UnitParameters.h"

namespace mixer {

// Takes ownership of dsp, which must not be null, and resets the record's settings because a
// recycled slot still holds those of its last unit. The generation is kept, having been advanced
// on release.
int Engine::NewUnitSlot(UnitType type, std::unique_ptr<Dsp> dsp) {
    int i;
    if (!_freeUnits.empty()) {
        i = _freeUnits.back();
        _freeUnits.pop_back();
    } else {
        i = static_cast<int>(_units.size());
        _units.emplace_back();
    }
    UnitRec& r = _units[static_cast<size_t>(i)];
    r.alive = true;
    r.type = type;
    r.dsp = std::move(dsp);
    r.bypass = false;
    r.meterIn = r.meterOut = false;
    r.group = -1;
    r.fader = false;
    // Prepare and the defaults are applied by direct calls, which is allowed only while the mixer
    // does not know the unit. Later changes go through commands.
    r.dsp->Prepare(_settings.sampleRate, _settings.blockFrames);
    const int count = ParameterCount(type);
    // params is the main thread's copy of the values. It starts out equal to what the dsp is
    // given, so UnitGetParameter never has to ask the dsp.
    r.params.assign(static_cast<size_t>(count), 0.0f);
    for (int p = 0; p < count; ++p) {
        ParameterInfo info;
        GetParameterInfo(type, p, &info);
        r.params[static_cast<size_t>(p)] = info.defaultValue;
        r.dsp->SetParameter(p, info.defaultValue);  // not shared with the mixer yet
    }
    return i;
}

// The new unit belongs to no group, and nothing is sent to the mixer until GroupAddUnit puts it in
// a chain. A type the factory cannot build is reported as InvalidParam.
Result Engine::CreateUnit(UnitType type, Unit* unit) {
    if (unit)
        *unit = Unit();
    if (!unit)
        return Result::InvalidParam;
    if (type == UnitType::Custom)
        return Result::InvalidParam;  // needs its callback: CreateCustomUnit
    std::unique_ptr<Dsp> dsp = DspFactory::Create(type);
    if (!dsp)
        return Result::InvalidParam;
    *unit = UnitHandle(NewUnitSlot(type, std::move(dsp)));
    return Result::Ok;
}

Result Engine::CreateCustomUnit(ReadCallback callback, void* user, Unit* unit) {
    if (unit)
        *unit = Unit();
    if (!unit || !callback)
        return Result::InvalidParam;
    *unit = UnitHandle(NewUnitSlot(UnitType::Custom, std::make_unique<CustomDsp>(callback, user)));
    return Result::Ok;
}

// GetParameterInfo both checks the index and supplies the range. NaN has to be refused separately,
// since std::clamp would let it through; an infinite value simply ends at the nearest limit.
Result Engine::UnitSetParameter(const Unit& u, int index, float value) {
    UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    ParameterInfo info;
    if (!GetParameterInfo(r->type, index, &info) || std::isnan(value))
        return Result::InvalidParam;
    // For a whole-number parameter ranging from 1 to 8, 9.7 is clamped to 8 and 2.5 is rounded to
    // 3. The adjusted value is what gets stored and sent.
    value = std::clamp(value, info.min, info.max);
    if (info.isInt)
        value = std::round(value);
    r->params[static_cast<size_t>(index)] = value;
    Command c;
    c.type = CommandType::UnitParam;
    c.dsp = r->dsp.get();
    c.index = index;
    c.value = value;
    Send(c);
    // A fader can be reached through GroupGetUnit as well as GroupSetVolume. Copying the value
    // here keeps GroupGetVolume right either way.
    if (r->fader && r->group >= 0)
        _groups[static_cast<size_t>(r->group)].volume = value;
    return Result::Ok;
}

// Answers from the main thread's copy, so a new value is visible at once, even before the mixer
// has handled the command.
Result Engine::UnitGetParameter(const Unit& u, int index, float* value) const {
    const UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    if (index < 0 || index >= static_cast<int>(r->params.size()))
        return Result::InvalidParam;
    if (value)
        *value = r->params[static_cast<size_t>(index)];
    return Result::Ok;
}

Result Engine::UnitNumParameters(const Unit& u, int* count) const {
    const UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    if (count)
        *count = static_cast<int>(r->params.size());
    return Result::Ok;
}

Result Engine::UnitGetType(const Unit& u, UnitType* type) const {
    const UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    if (type)
        *type = r->type;
    return Result::Ok;
}

Result Engine::UnitSetBypass(const Unit& u, bool bypass) {
    UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    r->bypass = bypass;
    Command c;
    c.type = CommandType::UnitBypass;
    c.dsp = r->dsp.get();
    c.flag = bypass;
    Send(c);
    return Result::Ok;
}

// Like UnitSetBypass, but the command carries a point on a reference voice's timeline at which it
// is due.
Result Engine::UnitSetBypassAt(const Unit& u, bool bypass, const Schedule& at) {
    UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    Command c;
    c.type = CommandType::UnitBypass;
    c.dsp = r->dsp.get();
    c.flag = bypass;
    Result refused = Result::Ok;
    // ScheduleCommand must accept the timing before anything changes; a refused call leaves the
    // record as it was and sends nothing.
    if (!ScheduleCommand(c, at, &refused))
        return refused;
    // UnitGetBypass reports the new setting from now on, even though the mixer applies it only at
    // the scheduled point.
    r->bypass = bypass;
    Send(c);
    return Result::Ok;
}

Result Engine::UnitGetBypass(const Unit& u, bool* bypass) const {
    const UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    if (bypass)
        *bypass = r->bypass;
    return Result::Ok;
}

// The parameters, bypass and metering recorded on this side are left as they are.
Result Engine::UnitReset(const Unit& u) {
    UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    Command c;
    c.type = CommandType::UnitReset;
    c.dsp = r->dsp.get();
    Send(c);
    return Result::Ok;
}

Result Engine::UnitSetMetering(const Unit& u, bool input, bool output) {
    UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    // The flags are remembered here because UnitGetMetering needs them to decide which meters to
    // read.
    r->meterIn = input;
    r->meterOut = output;
    Command c;
    c.type = CommandType::UnitMetering;
    c.dsp = r->dsp.get();
    c.flag = input;
    c.flag2 = output;
    Send(c);
    return Result::Ok;
}

// Reads the dsp's meters directly instead of sending a command. A side whose metering is off
// yields an empty MeterInfo, not leftover levels.
Result Engine::UnitGetMetering(const Unit& u, MeterInfo* input, MeterInfo* output) const {
    const UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    if (input) {
        *input = MeterInfo{};
        if (r->meterIn)
            r->dsp->InputMeter().Read(input);
    }
    if (output) {
        *output = MeterInfo{};
        if (r->meterOut)
            r->dsp->OutputMeter().Read(output);
    }
    return Result::Ok;
}

// Faders are refused because they go with their group. For other units the order matters: leave
// the chain, drop pending changes, and only then hand the Dsp to Retire, so the mixer has been
// told to let go of it first.
Result Engine::UnitRelease(const Unit& u) {
    UnitRec* r = LiveUnit(u);
    if (!r)
        return Result::InvalidHandle;
    if (r->fader)
        return Result::InvalidParam;
    if (r->group >= 0) {
        Group owner = GroupHandle(r->group);
        // Must run while the record is still alive and owns its dsp, since GroupRemoveUnit looks
        // the handle up again and sends that pointer.
        GroupRemoveUnit(owner, u);
    }
    // A change still waiting in the mixer must not outlive the unit.
    Command forget;
    forget.type = CommandType::Unschedule;
    forget.dsp = r->dsp.get();
    Send(forget);
    Retired ret;
    ret.dsp = std::move(r->dsp);
    Retire(std::move(ret));
    r->alive = false;
    // Handles to the released unit go stale here, before the slot can be reused.
    r->generation = NextGeneration(r->generation);
    _freeUnits.push_back(static_cast<int>(u._index));
    return Result::Ok;
}

bool Engine::UnitValid(const Unit& u) const {
    return LiveUnit(u) != nullptr;
}

}  // namespace mixer
