#include "midi/MidiParser.h"

namespace midi {

namespace {

// Data bytes of a channel message by its status (high nibble 0x8..0xE).
uint8_t ChannelDataBytes(uint8_t status) {
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Data bytes of a system common message (0xF1..0xF6); undefined ones take none.
uint8_t CommonDataBytes(uint8_t status) {
    switch (status) {
        case 0xF1:
        case 0xF3:
            return 1;
        case 0xF2:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

void MidiParser::Reset() {
    *this = MidiParser();
}

bool MidiParser::Push(uint8_t byte, MidiMessage& out) {
    if (byte >= 0xF8) {
        // Real-time bytes may come anywhere, even inside another message, and leave it
        // as it was.
        MidiMessage::Type type;
        switch (byte) {
            case 0xF8:
                type = MidiMessage::Type::Clock;
                break;
            case 0xFA:
                type = MidiMessage::Type::Start;
                break;
            case 0xFB:
                type = MidiMessage::Type::Continue;
                break;
            case 0xFC:
                type = MidiMessage::Type::Stop;
                break;
            default:
                return false;  // active sensing, reset and the undefined ones
        }
        out = MidiMessage{type, 0, 0, 0};
        return true;
    }
    if (byte & 0x80) {
        // Any other status byte ends what came before it: an unfinished message is
        // dropped, a SysEx ends (with or without its end byte).
        _have = 0;
        if (byte >= 0xF0) {
            _status = 0;  // system messages cancel running status
            if (byte == 0xF0) {
                _state = State::Sysex;
                _sysexBytes = 0;
            } else if (byte == 0xF7) {
                _state = State::Idle;
            } else {
                _needed = CommonDataBytes(byte);
                _state = _needed ? State::Skip : State::Idle;
            }
            return false;
        }
        _status = byte;
        _needed = ChannelDataBytes(byte);
        _state = State::Channel;
        return false;
    }
    switch (_state) {
        case State::Idle:
            return false;  // a stray data byte: no status to give it a meaning
        case State::Sysex:
            if (++_sysexBytes > kMaxSysexBytes)
                _state = State::Idle;
            return false;
        case State::Skip:
            if (++_have >= _needed) {
                _have = 0;
                _state = State::Idle;
            }
            return false;
        case State::Channel:
            break;
    }
    _data[_have++] = byte;
    if (_have < _needed)
        return false;
    _have = 0;  // running status: the next data bytes make another message of this kind
    const uint8_t kind = _status & 0xF0;
    const uint8_t channel = _status & 0x0F;
    switch (kind) {
        case 0x90:
            out =
                MidiMessage{_data[1] == 0 ? MidiMessage::Type::NoteOff : MidiMessage::Type::NoteOn,
                            channel, _data[0], _data[1]};
            return true;
        case 0x80:
            out = MidiMessage{MidiMessage::Type::NoteOff, channel, _data[0], _data[1]};
            return true;
        case 0xB0:
            out = MidiMessage{MidiMessage::Type::ControlChange, channel, _data[0], _data[1]};
            return true;
        default:
            return false;  // aftertouch, program change, pitch bend: parsed, not used
    }
}

}  // namespace midi
