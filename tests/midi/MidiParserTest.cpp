// The parser against the byte streams controllers and cables really produce: running
// status, SysEx of any length with or without its end, real-time bytes inside a message,
// stray data bytes, note on with velocity 0.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/MidiParser.h"
#include "support/ParamName.h"

namespace {

using midi::MidiMessage;
using T = MidiMessage::Type;

// Feeds byte streams to a MidiParser and compares the messages it emits, in order, with a
// hand-written list. Cases builds a table of named streams, and the parameterized test runs for
// each entry. A stream is parsed first as one span and then as spans of one byte, so the same list
// must come out wherever a message is cut.
struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::vector<MidiMessage> expected;
};

std::vector<uint8_t> Repeat(uint8_t byte, size_t n) {
    return std::vector<uint8_t>(n, byte);
}

// Joins the parts in order. A braced byte list cannot hold a run whose length is computed, so the
// long SysEx cases put their start byte, a Repeat and their ending together here.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<Case> Cases() {
    // Three times the parser's own bound, so the long cases still go past it if that constant
    // changes.
    const size_t longSysex = midi::MidiParser::kMaxSysexBytes * 3;
    // The expected fields are type, channel and the two data bytes. The channel is the low half of
    // the status byte: 0x93 gives 3 and 0xBF gives 15. An empty list means the stream must emit
    // nothing.
    return {
        {"note on and off",
         {0x90, 60, 100, 0x80, 60, 64},
         {{T::NoteOn, 0, 60, 100}, {T::NoteOff, 0, 60, 64}}},
        {"note on with velocity 0 is an off", {0x93, 36, 0}, {{T::NoteOff, 3, 36, 0}}},
        {"running status",
         {0x90, 60, 100, 62, 90, 60, 0},
         {{T::NoteOn, 0, 60, 100}, {T::NoteOn, 0, 62, 90}, {T::NoteOff, 0, 60, 0}}},
        {"control change with running status",
         {0xBF, 7, 127, 20, 0},
         {{T::ControlChange, 15, 7, 127}, {T::ControlChange, 15, 20, 0}}},
        {"real-time bytes inside a message",
         {0x90, 0xF8, 60, 0xFE, 0xFA, 100},
         {{T::Clock, 0, 0, 0}, {T::Start, 0, 0, 0}, {T::NoteOn, 0, 60, 100}}},
        {"stop and continue",
         {0xFC, 0xFB, 0xF9, 0xFD, 0xFF},
         {{T::Stop, 0, 0, 0}, {T::Continue, 0, 0, 0}}},
        {"stray data bytes before any status",
         {60, 100, 0x7F, 0x90, 61, 1},
         {{T::NoteOn, 0, 61, 1}}},
        {"a status byte drops the message it interrupts",
         {0x90, 60, 0xB0, 1, 2},
         {{T::ControlChange, 0, 1, 2}}},
        {"SysEx is skipped",
         {0xF0, 0x7E, 0x10, 0x7F, 0x09, 0x01, 0xF7, 0x90, 40, 1},
         {{T::NoteOn, 0, 40, 1}}},
        {"SysEx cancels running status",
         {0x90, 60, 100, 0xF0, 1, 0xF7, 61, 100},
         {{T::NoteOn, 0, 60, 100}}},
        {"long SysEx",
         Cat({{0xF0}, Repeat(0x11, longSysex), {0xF7, 0x90, 50, 2}}),
         {{T::NoteOn, 0, 50, 2}}},
        {"unterminated SysEx ended by a status byte",
         Cat({{0xF0}, Repeat(0x22, 100), {0x90, 50, 3}}),
         {{T::NoteOn, 0, 50, 3}}},
        {"unterminated SysEx longer than the bound",
         Cat({{0xF0}, Repeat(0x60, longSysex), {0x90, 51, 4}}),
         {{T::NoteOn, 0, 51, 4}}},
        {"real time inside SysEx", {0xF0, 1, 0xF8, 2, 0xF7}, {{T::Clock, 0, 0, 0}}},
        {"a lone end of SysEx", {0xF7, 60, 100, 0x99, 36, 127}, {{T::NoteOn, 9, 36, 127}}},
        {"system common data is not a note", {0xF2, 10, 20, 0xF1, 5, 0xF3, 1, 60, 100}, {}},
        {"unused channel messages", {0xC0, 5, 0xE0, 0, 64, 0xA0, 60, 10, 0xD0, 3}, {}},
        {"program change keeps its running status",
         {0xC0, 5, 6, 0x90, 1, 1},
         {{T::NoteOn, 0, 1, 1}}},
    };
}

class MidiParserBytes : public ::testing::TestWithParam<Case> {};

TEST_P(MidiParserBytes, GivesTheMessagesOfTheStream) {
    const Case& c = GetParam();
    // Whole, and one byte at a time (a port may split a message anywhere).
    for (bool split : {false, true}) {
        // A new parser for each pass, or running status left by the first could give meaning to
        // stray data bytes at the start of the second.
        midi::MidiParser parser;
        std::vector<MidiMessage> got;
        auto emit = [&](const MidiMessage& m) { got.push_back(m); };
        if (split) {
            for (uint8_t b : c.bytes)
                parser.Feed(std::span<const uint8_t>(&b, 1), emit);
        } else {
            parser.Feed(c.bytes, emit);
        }
        // Stops on a wrong count, since the loop below indexes the expected list by the number of
        // messages received.
        ASSERT_EQ(got.size(), c.expected.size()) << (split ? "byte by byte" : "whole");
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], c.expected[i]) << "message " << i << (split ? " byte by byte" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, MidiParserBytes, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return testsupport::ParamName(info.param.name); });

}  // namespace
