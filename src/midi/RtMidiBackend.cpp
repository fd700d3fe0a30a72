// The MIDI system through RtMidi: the ALSA sequencer or a JACK server.

#include <RtMidi.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "midi/JackClients.h"
#include "midi/PortBackend.h"

namespace midi {

namespace {

// Our own ports (the listing client's, the clock output) are never opened as inputs.
constexpr const char* kClientName = "LoopGrid";

// RtMidi's clients are made and ended under the process's JACK client lock (JackClients.h;
// taken for the sequencer's too, where it costs nothing). A lock that stays taken (a server
// that stopped answering another client's open) is a refusal, never an endless wait.
std::unique_lock<std::mutex> LockClients(const std::string& system) {
    std::unique_lock lock(JackClientMutex(), std::defer_lock);
    if (!LockJackClients(lock))
        throw MidiUnavailable(system + ": another client of this process is still being opened");
    return lock;
}

// Ends an RtMidi object under the lock; one that cannot get it is left open (the process
// ends with it) rather than closed beside a stuck open.
template <class T>
void EndClient(std::unique_ptr<T>& client) {
    std::unique_lock lock(JackClientMutex(), std::defer_lock);
    if (LockJackClients(lock))
        client.reset();
    else
        (void)client.release();
}

// RtMidi reports warnings (a JACK server that is not running) through this callback
// instead of printing them; the latest one is kept for the reason shown to the user.
struct Warnings {
    std::string last;
    static void Take(RtMidiError::Type, const std::string& text, void* user) {
        static_cast<Warnings*>(user)->last = text;
    }
};

class RtMidiPort : public OpenPort {
  public:
    RtMidiPort(RtMidi::Api api, const std::string& system, unsigned index, ByteSink sink,
               void* user)
        : _sink(sink), _user(user) {
        auto lock = LockClients(system);
        _in = std::make_unique<RtMidiIn>(api, kClientName);
        _in->setErrorCallback(&Warnings::Take, &_warnings);
        // SysEx, clock and active sensing are not used: RtMidi drops them before they are
        // gathered (its SysEx buffer would otherwise grow with the message).
        _in->ignoreTypes(true, true, true);
        _in->setCallback(&RtMidiPort::Deliver, this);
        try {
            _in->openPort(index, "LoopGrid In");
        } catch (...) {
            _in.reset();
            throw;
        }
    }
    ~RtMidiPort() override {
        _in->cancelCallback();
        EndClient(_in);
    }

  private:
    static void Deliver(double, std::vector<unsigned char>* bytes, void* self) {
        auto* port = static_cast<RtMidiPort*>(self);
        if (bytes && !bytes->empty())
            port->_sink(bytes->data(), bytes->size(), port->_user);
    }
    Warnings _warnings;
    std::unique_ptr<RtMidiIn> _in;
    ByteSink _sink;
    void* _user;
};

class RtMidiBackend : public PortBackend {
  public:
    RtMidiBackend(RtMidi::Api api, std::unique_ptr<RtMidiIn> lister)
        : _api(api), _lister(std::move(lister)) {
        _lister->setErrorCallback(&Warnings::Take, &_warnings);
    }
    ~RtMidiBackend() override { EndClient(_lister); }

    std::string Name() const override {
        return _api == RtMidi::LINUX_ALSA ? "ALSA sequencer" : "JACK";
    }

    std::vector<std::string> InputPorts() override {
        std::vector<std::string> names;
        try {
            _warnings.last.clear();
            const unsigned n = _lister->getPortCount();
            if (n == 0 && !_warnings.last.empty())
                throw MidiUnavailable(Name() + ": " + _warnings.last);
            for (unsigned i = 0; i < n; ++i) {
                std::string name = _lister->getPortName(i);
                if (!name.empty() && name.rfind(kClientName, 0) != 0)
                    names.push_back(std::move(name));
            }
        } catch (const RtMidiError& e) {
            throw MidiUnavailable(Name() + ": " + e.getMessage());
        }
        return names;
    }

    std::unique_ptr<OpenPort> Open(const std::string& name, ByteSink sink, void* user) override {
        try {
            const unsigned n = _lister->getPortCount();
            for (unsigned i = 0; i < n; ++i)
                if (_lister->getPortName(i) == name)
                    return std::make_unique<RtMidiPort>(_api, Name(), i, sink, user);
        } catch (const RtMidiError& e) {
            throw MidiUnavailable(Name() + ": " + e.getMessage());
        }
        return nullptr;
    }

  private:
    RtMidi::Api _api;
    Warnings _warnings;
    std::unique_ptr<RtMidiIn> _lister;
};

std::unique_ptr<PortBackend> MakeAlsa() {
    try {
        auto lock = LockClients("ALSA sequencer");
        return std::make_unique<RtMidiBackend>(
            RtMidi::LINUX_ALSA, std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName));
    } catch (const RtMidiError& e) {
        throw MidiUnavailable("ALSA sequencer: " + e.getMessage());
    }
}

std::unique_ptr<PortBackend> MakeJack() {
    std::unique_ptr<PortBackend> backend;
    try {
        auto lock = LockClients("JACK");
        backend = std::make_unique<RtMidiBackend>(
            RtMidi::UNIX_JACK, std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, kClientName));
    } catch (const RtMidiError& e) {
        throw MidiUnavailable("JACK: " + e.getMessage());
    }
    backend->InputPorts();  // connects to the server, or says there is none
    return backend;
}

// Whether the ALSA sequencer's device can be opened; why not otherwise. Asked before
// RtMidi tries, so that a machine without it does not get ALSA's own complaint on stderr.
std::string SequencerMissing() {
    const int fd = ::open("/dev/snd/seq", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::string("/dev/snd/seq: ") + std::strerror(errno);
    ::close(fd);
    return {};
}

}  // namespace

std::unique_ptr<PortBackend> MakeSystemBackend(const std::string& api) {
    if (api == "alsa") {
        const std::string missing = SequencerMissing();
        if (!missing.empty())
            throw MidiUnavailable("no ALSA sequencer (" + missing + ")");
        return MakeAlsa();
    }
    if (api == "jack")
        return MakeJack();
    if (api != "auto")
        throw MidiUnavailable("unknown MIDI system \"" + api + "\" (alsa, jack or auto)");
    const std::string missing = SequencerMissing();
    if (missing.empty())
        return MakeAlsa();
    try {
        return MakeJack();
    } catch (const MidiUnavailable& e) {
        throw MidiUnavailable("no ALSA sequencer (" + missing + ") and no " + e.what());
    }
}

}  // namespace midi
