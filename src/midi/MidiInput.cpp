/*
 * Follows the ports of a MIDI system and brings their messages to the main thread. PollPorts
 * compares the names listed now with the ports it holds, closes and opens the difference, and
 * posts a status job if something changed. On the library's threads, Deliver parses bytes into the
 * shared queue and posts a drain job unless one is already pending. Teardown joins the poll
 * thread, closes the ports and then drops the backend, because the callbacks hold bare pointers
 * into this object's state.
 */
#include "midi/MidiInput.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/Dispatcher.h"
#include "core/Log.h"
#include "core/QuoteText.h"
#include "midi/MessageQueue.h"
#include "midi/MidiEvents.h"
#include "midi/MidiParser.h"

namespace midi {

// What the MIDI threads and the main thread share; posted jobs hold it weakly, so a job
// that runs after the input has gone does nothing.
struct MidiInput::Shared {
    MessageQueue queue{kQueueCapacity};
    // True from the moment a drain is about to be posted until a drain begins.
    std::atomic<bool> drainPosted{false};

    void Drain() {
        // Cleared before the pops. Cleared after them, a message pushed between the last empty Pop
        // and the clearing would post no job and lie in the queue until a later one arrived.
        drainPosted.store(false, std::memory_order_release);
        MidiMessage message;
        while (queue.Pop(message))
            MidiEvents::Received().Raise(message);
    }
};

namespace {

// One open port: its parser runs on the MIDI library's thread for that port.
struct PortContext {
    MidiParser parser;
    // Points at Ports::weak, from which Deliver copies a handle for its posted job. The callback
    // itself uses the bare pointer below, which holds because ports close before the shared state
    // goes.
    std::weak_ptr<MidiInput::Shared>* weak = nullptr;
    MidiInput::Shared* shared = nullptr;
};

}  // namespace

// The poll thread's state: only PollPorts touches it.
struct MidiInput::Ports {
    BackendFactory factory;
    Options options;
    std::unique_ptr<PortBackend> backend;
    struct Entry {
        std::unique_ptr<PortContext> context;
        std::unique_ptr<OpenPort> port;
    };
    std::map<std::string, Entry> open;
    std::vector<std::string> order;  // open ports in the order they opened
    std::set<std::string> refused;   // failed to open; tried again once they have gone
    std::string reason;
    bool reported = false;
    std::weak_ptr<Shared> weak;

    std::thread thread;
    // Guards stop; the port fields need no lock, since the destructor touches them only after the
    // join.
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;

    void CloseAll() {
        for (auto& [name, entry] : open)
            entry.port.reset();  // the callbacks have stopped when this returns
        open.clear();
        order.clear();
        // Lets the next backend try the ports that this one refused.
        refused.clear();
    }
};

namespace {

void Deliver(const uint8_t* bytes, size_t size, void* user) {
    auto* context = static_cast<PortContext*>(user);
    MidiInput::Shared& shared = *context->shared;
    bool pushed = false;
    // Push comes before the "or": the other way round, the second message of a delivery would be
    // skipped once the first had been queued.
    context->parser.Feed(std::span<const uint8_t>(bytes, size),
                         [&](const MidiMessage& m) { pushed = shared.queue.Push(m) || pushed; });
    // The exchange lets one delivery post for many: three that arrive before the drain starts
    // share one job. A delivery that queued nothing, such as half a message, posts none.
    if (pushed && !shared.drainPosted.exchange(true, std::memory_order_acq_rel)) {
        std::weak_ptr<MidiInput::Shared> weak = *context->weak;
        core::Dispatcher::Instance().Post([weak] {
            if (auto s = weak.lock())
                s->Drain();
        });
    }
}

}  // namespace

MidiInput::MidiInput(BackendFactory factory, Options options)
    : _shared(std::make_shared<Shared>()), _ports(std::make_unique<Ports>()) {
    _ports->factory = std::move(factory);
    _ports->options = options;
    _ports->weak = _shared;
    // Started last, because the first poll reads the factory and the weak handle at once.
    if (options.thread)
        _ports->thread = std::thread([this] { Run(); });
}

std::unique_ptr<MidiInput> MidiInput::ForSystem(const std::string& api) {
    // Captures the name by value, as the factory runs again at later polls, when the caller's
    // string may be gone.
    return std::make_unique<MidiInput>([api] { return MakeSystemBackend(api); });
}

MidiInput::~MidiInput() {
    if (_ports->thread.joinable()) {
        {
            std::lock_guard lock(_ports->mutex);
            _ports->stop = true;
        }
        _ports->wake.notify_all();
        _ports->thread.join();
    }
    _ports->CloseAll();
    _ports->backend.reset();
}

void MidiInput::Run() {
    std::unique_lock lock(_ports->mutex);
    while (!_ports->stop) {
        // Unlocked while polling, so the destructor can set stop meanwhile. The wait tests stop
        // before it sleeps, so a stop set during the poll ends the loop without another interval.
        lock.unlock();
        PollPorts();
        lock.lock();
        _ports->wake.wait_for(lock, std::chrono::milliseconds(_ports->options.pollMs),
                              [this] { return _ports->stop; });
    }
}

void MidiInput::PollPorts() {
    Ports& p = *_ports;
    std::vector<std::string> now;
    std::vector<std::string> opened, closed;
    std::vector<std::string> failures;
    std::string reason;
    if (!p.backend) {
        try {
            p.backend = p.factory();
        } catch (const std::exception& e) {
            reason = e.what();
        }
    }
    // Tested afresh, so a backend made just above has its ports opened in this same poll.
    if (p.backend) {
        try {
            now = p.backend->InputPorts();
        } catch (const std::exception& e) {
            reason = e.what();
            // The names are copied before CloseAll empties the list. With the backend gone, the
            // rest of this poll opens nothing and the next one calls the factory again.
            for (const std::string& name : p.order)
                closed.push_back(name);
            p.CloseAll();
            p.backend.reset();
        }
    }
    if (p.backend) {
        // Sorted for the binary searches below, and without duplicates because ports are held by
        // name: B, A, B becomes A, B.
        std::sort(now.begin(), now.end());
        now.erase(std::unique(now.begin(), now.end()), now.end());
        for (auto it = p.order.begin(); it != p.order.end();) {
            if (std::binary_search(now.begin(), now.end(), *it)) {
                ++it;
                continue;
            }
            p.open.erase(*it);  // the port first, then its context (member order)
            closed.push_back(*it);
            it = p.order.erase(it);
        }
        for (auto it = p.refused.begin(); it != p.refused.end();)
            it = std::binary_search(now.begin(), now.end(), *it) ? std::next(it)
                                                                 : p.refused.erase(it);
        for (const std::string& name : now) {
            if (p.open.count(name) || p.refused.count(name))
                continue;
            // On the heap, so that the address given to Open stays good when the entry moves into
            // the map.
            auto context = std::make_unique<PortContext>();
            context->shared = _shared.get();
            context->weak = &p.weak;
            std::unique_ptr<OpenPort> port;
            try {
                port = p.backend->Open(name, &Deliver, context.get());
            } catch (const std::exception& e) {
                // Remembered so that the failure is reported once, not at every poll while the
                // port stays listed.
                p.refused.insert(name);
                failures.push_back(core::QuoteText(name) + ": " + e.what());
                continue;
            }
            if (!port)
                continue;  // gone between the list and the open: the next poll sees it
            p.open[name] = Ports::Entry{std::move(context), std::move(port)};
            p.order.push_back(name);
            opened.push_back(name);
        }
    }
    // The first poll reports even when it finds a system with no ports, where the other conditions
    // are all false. A system that stays away for the same reason is reported once.
    const bool changed = !opened.empty() || !closed.empty() || !failures.empty() ||
                         reason != p.reason || !p.reported;
    if (!changed)
        return;
    p.reason = reason;
    p.reported = true;
    MidiStatus status;
    status.available = p.backend != nullptr;
    status.system = p.backend ? p.backend->Name() : std::string();
    status.unavailableReason = reason;
    status.ports = p.order;
    std::weak_ptr<Shared> weak = _shared;
    core::Dispatcher::Instance().Post([weak, status = std::move(status), opened = std::move(opened),
                                       closed = std::move(closed),
                                       failures = std::move(failures)]() mutable {
        if (!weak.lock())
            return;
        // Compared with the last published status, so the system is logged when it appears and not
        // at every port change. SetStatus comes last because it overwrites these values.
        const bool wasAvailable = MidiEvents::Status().available;
        const std::string wasReason = MidiEvents::Status().unavailableReason;
        if (status.available && !wasAvailable)
            core::Log::Info("MIDI: " + status.system);
        if (!status.available && status.unavailableReason != wasReason)
            core::Log::Warning("MIDI: none (" + status.unavailableReason + "); playing on");
        for (const std::string& name : closed)
            core::Log::Info("MIDI input gone: " + core::QuoteText(name));
        for (const std::string& name : opened)
            core::Log::Info("MIDI input opened: " + core::QuoteText(name));
        for (const std::string& failure : failures)
            core::Log::Warning("MIDI input not opened: " + failure);
        MidiEvents::SetStatus(std::move(status));
    });
}

void MidiInput::Drain() {
    _shared->Drain();
}

uint64_t MidiInput::Dropped() const {
    return _shared->queue.Dropped();
}

}  // namespace midi
