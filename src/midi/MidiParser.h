#pragma once
// A MIDI byte-stream parser: whatever bytes a port delivers (split anywhere, running
// status, SysEx of any length, real-time bytes between the bytes of a message, stray data
// bytes) come out as whole note and control-change messages. It keeps a few bytes of state
// and never allocates, so it may run on the MIDI library's callback thread.

#include <cstddef>
#include <cstdint>
#include <span>

#include "midi/MidiMessage.h"

namespace midi {

class MidiParser {
  public:
    // Data bytes a SysEx may run before the parser stops waiting for its end byte: the
    // bytes are never kept, and after this many every further data byte counts as stray.
    static constexpr size_t kMaxSysexBytes = 65536;

    // Feeds one byte; true when it completed a message (written to out).
    bool Push(uint8_t byte, MidiMessage& out);

    // Feeds bytes, calling emit(const MidiMessage&) for each message they complete.
    template <class Emit>
    void Feed(std::span<const uint8_t> bytes, Emit&& emit) {
        MidiMessage message;
        for (uint8_t b : bytes)
            if (Push(b, message))
                emit(message);
    }

    // Back to the state of a fresh port (no running status, no SysEx).
    void Reset();

  private:
    enum class State : uint8_t { Idle, Channel, Sysex, Skip };
    State _state = State::Idle;
    uint8_t _status = 0;    // running status of the channel message (0: none)
    uint8_t _needed = 0;    // data bytes the message takes
    uint8_t _have = 0;      // data bytes received so far
    uint8_t _data[2] = {};  // the message's data bytes
    size_t _sysexBytes = 0;
};

}  // namespace midi
