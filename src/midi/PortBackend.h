#pragma once
// What MidiInput needs of a MIDI system: the names of its input ports and a way to open
// one so that its bytes reach a callback. RtMidiBackend is the real one; tests use a fake
// to make ports appear and disappear.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace midi {

// Called on a thread of the MIDI system with the bytes of one delivery.
using ByteSink = void (*)(const uint8_t* bytes, size_t size, void* user);

// An open input port; closing it (destruction) stops the callbacks before it returns.
class OpenPort {
  public:
    virtual ~OpenPort() = default;
};

// Thrown when the MIDI system is not there or refuses; the message says why.
class MidiUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class PortBackend {
  public:
    virtual ~PortBackend() = default;
    // The system's name ("ALSA sequencer", "JACK").
    virtual std::string Name() const = 0;
    // The input ports there are now (throws MidiUnavailable when the system went away).
    virtual std::vector<std::string> InputPorts() = 0;
    // Opens the port of that name; null when it is gone; throws MidiUnavailable on a refusal.
    virtual std::unique_ptr<OpenPort> Open(const std::string& name, ByteSink sink, void* user) = 0;
};

// Makes the backend for the MIDI system to use, or throws MidiUnavailable saying why there
// is none. Which system: `api` "alsa", "jack" or "auto" (the ALSA sequencer when
// /dev/snd/seq can be opened, else a running JACK server).
std::unique_ptr<PortBackend> MakeSystemBackend(const std::string& api);

}  // namespace midi
