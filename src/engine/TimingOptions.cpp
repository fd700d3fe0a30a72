/*
 * Maps launch quanta to and from their setting names through one shared table, so both directions
 * agree, and gives each its length in beats.
 */
#include "engine/TimingOptions.h"

#include <array>
#include <utility>

namespace engine {

namespace {
constexpr std::array<std::pair<LaunchQuantum, std::string_view>, 6> kNames{{
    {LaunchQuantum::None, "none"},
    {LaunchQuantum::Beat, "beat"},
    {LaunchQuantum::HalfBar, "half-bar"},
    {LaunchQuantum::Bar, "bar"},
    {LaunchQuantum::TwoBars, "2-bars"},
    {LaunchQuantum::FourBars, "4-bars"},
}};
}  // namespace

std::string_view ToString(LaunchQuantum quantum) {
    for (const auto& [q, name] : kNames)
        if (q == quantum)
            return name;
    // Reached only by a value outside the enum, such as a cast integer; it reads as the default
    // quantum.
    return "bar";
}

// The match is exact and case-sensitive: "Bar" or an empty name gives nullopt, so the caller picks
// the fallback.
std::optional<LaunchQuantum> ParseLaunchQuantum(std::string_view name) {
    for (const auto& [q, n] : kNames)
        if (n == name)
            return q;
    return std::nullopt;
}

double QuantumBeats(LaunchQuantum quantum) {
    switch (quantum) {
        case LaunchQuantum::None:
            return 0.0;
        case LaunchQuantum::Beat:
            return 1.0;
        case LaunchQuantum::HalfBar:
            return 2.0;
        case LaunchQuantum::Bar:
            return 4.0;
        case LaunchQuantum::TwoBars:
            return 8.0;
        case LaunchQuantum::FourBars:
            return 16.0;
    }
    return 4.0;
}

}  // namespace engine
