/*
 * Turns the reported state of Link and of the MIDI input into the text the player reads. Both
 * functions test the possible states in order of precedence and return at least one line, which
 * the caller can compare with the last one shown.
 */
#include "screens/PreferencesStatus.h"

#include <fmt/format.h>

#include <cctype>

#include "core/QuoteText.h"

namespace screens {

namespace {

// Changes only a first letter from a to z; a digit, a capital or a multi-byte character stays as
// it is.
std::string Capitalised(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

}  // namespace

std::string LinkStatusText(const LinkState& link) {
    if (!link.option)
        return "Off. On, LoopGrid shares its tempo and bar lines with the Link apps on this "
               "network (a DAW, a drum machine, another phone).";
    // The first state that applies wins, so a problem hides the peers and the tempo.
    std::string line;
    if (!link.engine)
        line = "On: the kit joins the Link session when it plays";
    else if (!link.problem.empty())
        line = Capitalised(link.problem);
    else if (!link.enabled)
        line = "Joining the Link session\u2026";
    else if (link.peers == 0)
        line = fmt::format("No other app in the session yet \u00b7 {:.1f} bpm", link.tempo);
    else
        line = fmt::format("{} peer{} \u00b7 {:.1f} bpm", link.peers, link.peers == 1 ? "" : "s",
                           link.tempo);
    if (link.engine && !link.message.empty())
        line += "\n" + link.message;
    return line;
}

std::string MidiStatusText(const midi::MidiStatus* status) {
    if (!status)
        return "No MIDI input in this run";
    // No reason given means that the search is still on, not that MIDI is off.
    if (!status->available)
        return status->unavailableReason.empty()
                   ? std::string("Looking for MIDI controllers\u2026")
                   : "MIDI is off: " + core::ShortenText(status->unavailableReason, 160);
    const std::string system = core::ShortenText(status->system, 40);
    if (status->ports.empty())
        return fmt::format("No controller connected ({})", system);
    // Port names come from the MIDI system (any bytes a driver or a JACK client chose).
    std::string names;
    for (size_t i = 0; i < status->ports.size() && i < kShownPorts; ++i)
        names += (i ? ", " : "") + core::ShortenText(status->ports[i], 40);
    // Five ports give three names and "and 2 more"; the test also keeps the unsigned subtraction
    // from wrapping.
    if (status->ports.size() > kShownPorts)
        names += fmt::format(" and {} more", status->ports.size() - kShownPorts);
    return fmt::format("Connected: {} ({})", names, system);
}

}  // namespace screens
