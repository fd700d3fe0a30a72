#pragma once
// The MIDI input: keeps every input port of the MIDI system open while the app runs. A
// thread of its own looks at the port list about once a second, opens the ports that
// appeared and closes the ones that went (a controller plugged in or out, a JACK client
// started or ended), and retries the system itself while there is none. Each port's bytes
// go through a parser of their own on the MIDI library's thread; the messages reach the
// main thread through a bounded lock-free queue, drained by a job posted to the
// dispatcher, and come out as MidiEvents::Received(). Nothing here blocks the main thread.

#include <cstdint>
#include <functional>
#include <memory>

#include "midi/PortBackend.h"

namespace midi {

class MidiInput {
  public:
    using BackendFactory = std::function<std::unique_ptr<PortBackend>()>;
    static constexpr int kPollMs = 1000;
    static constexpr size_t kQueueCapacity = 1024;

    struct Options {
        int pollMs = kPollMs;
        // False: no thread; the owner calls PollPorts (tests, for a port list that changes
        // exactly when they say).
        bool thread = true;
    };

    // The factory makes the backend or throws MidiUnavailable; it is called again at every
    // poll while there is none.
    MidiInput(BackendFactory factory, Options options);
    explicit MidiInput(BackendFactory factory) : MidiInput(std::move(factory), Options{}) {}
    // The system's backend chosen by name (MakeSystemBackend: "auto", "alsa", "jack").
    static std::unique_ptr<MidiInput> ForSystem(const std::string& api);
    // Stops the thread and closes every port.
    ~MidiInput();

    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // One look at the ports (the thread's step). Not on the main thread when threaded.
    void PollPorts();

    // Main thread: hands what the queue holds to MidiEvents::Received() now (the posted
    // drain does the same).
    void Drain();
    // Messages lost to a full queue since the start.
    uint64_t Dropped() const;

    // What the MIDI threads share with the main thread (defined in the source).
    struct Shared;

  private:
    struct Ports;
    void Run();

    std::shared_ptr<Shared> _shared;
    std::unique_ptr<Ports> _ports;
};

}  // namespace midi
