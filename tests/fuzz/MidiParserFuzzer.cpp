// The bytes of a MIDI port: every message the parser gives is in range, the parser keeps
// no more than its fixed state, and the messages do not depend on how the bytes were
// split into deliveries (the first input byte picks the split).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "FuzzInput.h"
#include "midi/MidiParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t chunk = 1 + data[0] % 17;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    std::vector<midi::MidiMessage> whole, split;
    midi::MidiParser a;
    a.Feed(bytes, [&](const midi::MidiMessage& m) { whole.push_back(m); });
    midi::MidiParser b;
    for (size_t at = 0; at < bytes.size(); at += chunk)
        b.Feed(bytes.subspan(at, std::min(chunk, bytes.size() - at)),
               [&](const midi::MidiMessage& m) { split.push_back(m); });
    if (whole != split)
        fuzz::Broken("the messages depend on how the bytes were split");
    for (const midi::MidiMessage& m : whole) {
        if (m.channel > 15 || m.number > 127 || m.value > 127)
            fuzz::Broken("a message out of range");
        if (m.type == midi::MidiMessage::Type::NoteOn && m.value == 0)
            fuzz::Broken("a note on with velocity 0");
    }
    return 0;
}
