#pragma once
// The status lines of the Preferences screen's Link and MIDI sections, from what the engine
// and the MIDI input report: what the player reads to know whether the sync and the
// controllers work, and why not.

#include <cstddef>
#include <string>

#include "midi/MidiEvents.h"

namespace screens {

// Link as the screen sees it: the stored option and the engine's session.
struct LinkState {
    bool option = false;   // the switch
    bool engine = false;   // a kit is playing (the engine exists)
    bool enabled = false;  // the engine has joined the session
    size_t peers = 0;
    double tempo = 0;     // the session's, bpm
    std::string problem;  // why no peer can be found (LinkProblem)
    std::string message;  // the session's tempo was clamped (LinkMessage)
};

// "1 peer · 128.0 bpm", "No other app in the session yet · 120.0 bpm", the problem, or a
// short explanation while off; a clamp's message on a line of its own.
std::string LinkStatusText(const LinkState& link);

// The connected ports' names (shortened, escaped, at most kShownPorts), "No controller
// connected", or why there is no MIDI. status null: the app has no MIDI input this run.
inline constexpr size_t kShownPorts = 3;
std::string MidiStatusText(const midi::MidiStatus* status);

}  // namespace screens
