/*
 * Holds the constant parameter tables of the built-in unit types and looks them up by type and
 * index, and turns the mixer's enums into text. Both parameter queries go through TableOf, so the
 * count and the accepted indices can't disagree. Everything returned points at constants with
 * static lifetime, so callers free nothing and may keep the name and unit pointers.
 */
#include "mixer/UnitParameters.h"

#include <cstddef>

namespace mixer {

namespace {

// Rows follow the field order of ParameterInfo: name, unit, min, max, default, isInt. A row's
// position is its parameter index, so row order here must match the enums in UnitParameters.h.
constexpr ParameterInfo kVolume[] = {{"volume", "", 0.0f, 10.0f, 1.0f, false}};
constexpr ParameterInfo kLowPassSimple[] = {{"cutoff", "Hz", 10.0f, 22000.0f, 5000.0f, false}};
constexpr ParameterInfo kEcho[] = {
    {"delay", "ms", 1.0f, 5000.0f, 500.0f, false},
    {"feedback", "%", 0.0f, 100.0f, 50.0f, false},
    {"dry level", "dB", -80.0f, 10.0f, 0.0f, false},
    {"wet level", "dB", -80.0f, 10.0f, 0.0f, false},
};
constexpr ParameterInfo kFlanger[] = {
    {"mix", "%", 0.0f, 100.0f, 50.0f, false},
    {"depth", "", 0.01f, 1.0f, 1.0f, false},
    {"rate", "Hz", 0.0f, 20.0f, 0.1f, false},
};
constexpr ParameterInfo kDistortion[] = {{"level", "", 0.0f, 1.0f, 0.5f, false}};
constexpr ParameterInfo kTremolo[] = {
    {"frequency", "Hz", 0.1f, 20.0f, 5.0f, false},
    {"depth", "", 0.0f, 1.0f, 1.0f, false},
    {"shape", "", 0.0f, 1.0f, 0.0f, false},
};
constexpr ParameterInfo kLowPassResonant[] = {
    {"cutoff", "Hz", 10.0f, 22000.0f, 5000.0f, false},
    {"resonance", "", 1.0f, 10.0f, 1.0f, false},
};
constexpr ParameterInfo kLimiter[] = {
    {"release", "ms", 1.0f, 1000.0f, 10.0f, false},
    {"ceiling", "dB", -12.0f, 0.0f, 0.0f, false},
    {"input gain", "dB", 0.0f, 12.0f, 0.0f, false},
};

// Highest valid filter type. Count is 12, so the range ends at 11, Notch; a new type added before
// Count widens it without a change here.
constexpr float kEqTypeMax = static_cast<float>(static_cast<int>(EqFilterType::Count) - 1);

// Expands to the four rows of one band in the order type, frequency, Q, gain. Adjacent string
// literals join, so "A" gives "A type". The odd bracing leaves the rows as plain neighbours, with
// no outer braces, so that kEq stays one flat array.
#define LOOPGRID_EQ_BAND(letter)                                      \
    {letter " type", "", 0.0f, kEqTypeMax, 0.0f, true},               \
        {letter " frequency", "Hz", 20.0f, 22000.0f, 8000.0f, false}, \
        {letter " Q", "", 0.1f, 10.0f, 0.707f, false}, {              \
        letter " gain", "dB", -30.0f, 30.0f, 0.0f, false              \
    }
// Five bands of four rows make 20 entries. Parameter p of band b is at 4 * b + p: the gain of band
// C is 4 * 2 + 3 = 11, which equals eq_param::CGain.
constexpr ParameterInfo kEq[] = {LOOPGRID_EQ_BAND("A"), LOOPGRID_EQ_BAND("B"),
                                 LOOPGRID_EQ_BAND("C"), LOOPGRID_EQ_BAND("D"),
                                 LOOPGRID_EQ_BAND("E")};
#undef LOOPGRID_EQ_BAND

// Non-owning view of one of the arrays above, since their lengths differ.
struct Table {
    const ParameterInfo* items;
    int count;
};

// Taking the array by reference lets the compiler deduce N, so the count follows the rows when a
// table grows.
template <size_t N>
constexpr Table MakeTable(const ParameterInfo (&items)[N]) {
    return {items, static_cast<int>(N)};
}

// The switch has no default, so compilers that check enum switches can point out a newly added
// type without a table.
Table TableOf(UnitType type) {
    switch (type) {
        case UnitType::LowPassSimple:
            return MakeTable(kLowPassSimple);
        case UnitType::Echo:
            return MakeTable(kEcho);
        case UnitType::Flanger:
            return MakeTable(kFlanger);
        case UnitType::Distortion:
            return MakeTable(kDistortion);
        case UnitType::Tremolo:
            return MakeTable(kTremolo);
        case UnitType::LowPassResonant:
            return MakeTable(kLowPassResonant);
        case UnitType::Limiter:
            return MakeTable(kLimiter);
        case UnitType::MultibandEq:
            return MakeTable(kEq);
        case UnitType::Volume:
            return MakeTable(kVolume);
        // Custom units have no described parameters and get the empty table.
        case UnitType::Custom:
            break;
    }
    return {nullptr, 0};
}

}  // namespace

int ParameterCount(UnitType type) {
    return TableOf(type).count;
}

bool GetParameterInfo(UnitType type, int index, ParameterInfo* info) {
    Table t = TableOf(type);
    // With an empty table count is 0, so every index fails here and the null items pointer is
    // never read. On failure *info is left as it was.
    if (index < 0 || index >= t.count)
        return false;
    // A null info just asks whether the index exists.
    if (info)
        *info = t.items[index];
    return true;
}

const char* ToString(UnitType type) {
    switch (type) {
        case UnitType::LowPassSimple:
            return "LowPassSimple";
        case UnitType::Echo:
            return "Echo";
        case UnitType::Flanger:
            return "Flanger";
        case UnitType::Distortion:
            return "Distortion";
        case UnitType::Tremolo:
            return "Tremolo";
        case UnitType::LowPassResonant:
            return "LowPassResonant";
        case UnitType::Limiter:
            return "Limiter";
        case UnitType::MultibandEq:
            return "MultibandEq";
        case UnitType::Custom:
            return "Custom";
        case UnitType::Volume:
            return "Volume";
    }
    // Reached only by a value outside the enum, such as one cast from an int.
    return "?";
}

const char* ToString(EqFilterType type) {
    switch (type) {
        case EqFilterType::Disabled:
            return "Disabled";
        case EqFilterType::LowPass12:
            return "LowPass12";
        case EqFilterType::LowPass24:
            return "LowPass24";
        case EqFilterType::LowPass48:
            return "LowPass48";
        case EqFilterType::HighPass12:
            return "HighPass12";
        case EqFilterType::HighPass24:
            return "HighPass24";
        case EqFilterType::HighPass48:
            return "HighPass48";
        case EqFilterType::LowShelf:
            return "LowShelf";
        case EqFilterType::HighShelf:
            return "HighShelf";
        case EqFilterType::Peaking:
            return "Peaking";
        case EqFilterType::BandPass:
            return "BandPass";
        case EqFilterType::Notch:
            return "Notch";
        // Count is the number of types and not a filter, so it gets "?" too.
        case EqFilterType::Count:
            break;
    }
    return "?";
}

// Declared in Types.h, unlike the two overloads above.
const char* ToString(Result result) {
    switch (result) {
        case Result::Ok:
            return "Ok";
        case Result::InvalidHandle:
            return "InvalidHandle";
        case Result::NotReady:
            return "NotReady";
        case Result::InvalidParam:
            return "InvalidParam";
        case Result::Failed:
            return "Failed";
        case Result::DoNotProcess:
            return "DoNotProcess";
    }
    return "?";
}

}  // namespace mixer
