// MIDI through a real MIDI system: a JACK server with the dummy backend, started by the
// test as its own child under a server name of its own, an output port made by the test
// with RtMidi, and the app's MIDI input, which must find the port, open it and hand its
// notes to the main thread. The ALSA sequencer is used the same way where /dev/snd/seq
// can be opened.

#include <RtMidi.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/MainLoop.h"
#include "midi/ClockOut.h"
#include "midi/JackClients.h"
#include "midi/MidiEvents.h"
#include "midi/MidiInput.h"
#include "support/RealWork.h"

extern char** environ;

namespace {

using midi::MidiEvents;
using midi::MidiMessage;

bool HasPort(const std::string& part) {
    for (const std::string& name : MidiEvents::Status().ports)
        if (name.find(part) != std::string::npos)
            return true;
    return false;
}

// Whether a JACK server answers under the current JACK_DEFAULT_SERVER.
bool JackAnswers() {
    struct Warned {
        bool any = false;
        static void Take(RtMidiError::Type, const std::string&, void* self) {
            static_cast<Warned*>(self)->any = true;
        }
    } warned;
    try {
        RtMidiIn probe(RtMidi::UNIX_JACK, "loopgrid-test-probe");
        probe.setErrorCallback(&Warned::Take, &warned);
        probe.getPortCount();
    } catch (const RtMidiError&) {
        return false;
    }
    return !warned.any;
}

// A JACK server of the test's own: started in the constructor, ended in the destructor.
// JACK 1 keeps at most a few servers per machine; one that finds no room (other test runs
// hold it) exits at once, and is started again until the deadline.
class JackServer {
  public:
    explicit JackServer(const std::string& name) : _name(name) {
        _log = (std::filesystem::temp_directory_path() / ("jackd-" + name + ".log")).string();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!Spawn())
                return;
            while (std::chrono::steady_clock::now() < deadline && Running() && !JackAnswers())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (Running()) {
                ready = true;
                return;
            }
            why = "jackd ended at its start (see " + _log + ")";
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    ~JackServer() {
        if (!Running())
            return;
        kill(pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Running()) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    bool Running() {
        if (pid <= 0)
            return false;
        if (waitpid(pid, nullptr, WNOHANG) == 0)
            return true;
        pid = -1;  // reaped
        return false;
    }
    pid_t pid = -1;
    bool ready = false;
    std::string why = "jackd could not be started";

  private:
    bool Spawn() {
        const char* path = "/usr/bin/jackd";
        std::vector<std::string> args = {path,    "-n", _name, "--no-realtime", "-d", "dummy", "-r",
                                         "48000", "-p", "256"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, _log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const bool ok = posix_spawn(&pid, path, &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!ok)
            pid = -1;
        return ok;
    }
    std::string _name;
    std::string _log;
};

class MidiThroughJack : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access("/usr/bin/jackd", X_OK) != 0)
            GTEST_SKIP() << "jackd is not installed (Debian package jackd2)";
        // A name of its own for every server, also within one process: JACK 1's client
        // library keeps what it learnt of a server by its name, and a second server of the
        // same name after the first has ended would not be reached.
        static int servers = 0;
        _serverName = "loopgrid-test-" + std::to_string(getpid()) + "-" + std::to_string(++servers);
        setenv("JACK_DEFAULT_SERVER", _serverName.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        _server = std::make_unique<JackServer>(_serverName);
        ASSERT_TRUE(_server->ready) << _server->why;
        MidiEvents::Received().Subscribe([this](const MidiMessage& m) { received.push_back(m); });
    }
    void TearDown() override {
        // Every client closes before the server ends.
        _follower.reset();
        _clock.reset();
        midi::ClockOut::Publish({});
        {
            std::lock_guard lock(midi::JackClientMutex());
            _out.reset();
        }
        _input.reset();
        _server.reset();
        unsetenv("JACK_DEFAULT_SERVER");
    }

    std::string _serverName;
    std::unique_ptr<JackServer> _server;
    std::unique_ptr<midi::MidiInput> _input;
    std::unique_ptr<RtMidiOut> _out;
    std::vector<MidiMessage> received;
    std::unique_ptr<class ClockFollower> _follower;
    std::unique_ptr<midi::ClockOut> _clock;
};

TEST_F(MidiThroughJack, NotesFromAPortThatAppearsReachTheMainThread) {
    _input = std::make_unique<midi::MidiInput>([] { return midi::MakeSystemBackend("jack"); },
                                               midi::MidiInput::Options{.pollMs = 50});
    // The server takes a moment to come up; the input keeps looking for it meanwhile.
    ASSERT_TRUE(testsupport::RunFramesUntil(
        [&] { return MidiEvents::Status().available || !_server->Running(); }));
    ASSERT_TRUE(MidiEvents::Status().available) << MidiEvents::Status().unavailableReason;
    EXPECT_EQ(MidiEvents::Status().system, "JACK");

    // A controller appears while the app runs (made under the process's JACK client lock,
    // as the input makes its own clients on its thread meanwhile).
    {
        std::lock_guard lock(midi::JackClientMutex());
        _out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "pads-under-test");
        _out->openVirtualPort("out");
    }
    ASSERT_TRUE(testsupport::RunFramesUntil([] { return HasPort("pads-under-test"); }));

    // The port is connected once opened; notes sent from now on arrive. The first ones
    // may race the connection, so the test sends until one arrives.
    const std::vector<unsigned char> noteOn = {0x90, 60, 100};
    ASSERT_TRUE(testsupport::RunFramesUntil([&] {
        if (received.empty())
            _out->sendMessage(&noteOn);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !received.empty();
    }));
    EXPECT_EQ(received[0], (MidiMessage{MidiMessage::Type::NoteOn, 0, 60, 100}));

    // Then a note off written as a note on with velocity 0, and a control change. Note ons
    // sent before the first one arrived may still come in first: they are left aside.
    received.clear();
    const std::vector<unsigned char> off = {0x90, 60, 0};
    const std::vector<unsigned char> cc = {0xB0, 7, 64};
    _out->sendMessage(&off);
    _out->sendMessage(&cc);
    const MidiMessage ccMessage{MidiMessage::Type::ControlChange, 0, 7, 64};
    ASSERT_TRUE(testsupport::RunFramesUntil(
        [&] { return std::find(received.begin(), received.end(), ccMessage) != received.end(); }));
    std::erase(received, MidiMessage{MidiMessage::Type::NoteOn, 0, 60, 100});
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], (MidiMessage{MidiMessage::Type::NoteOff, 0, 60, 0}));
    EXPECT_EQ(received[1], ccMessage);

    // The controller goes away: the port is dropped.
    _out.reset();
    ASSERT_TRUE(testsupport::RunFramesUntil([] { return !HasPort("pads-under-test"); }));
}

// A clock follower: a JACK client of the test's own (libjack) with one MIDI input, keeping
// every byte with the frame it came on (the cycle's first frame plus the event's offset).
class ClockFollower {
  public:
    struct Event {
        uint64_t frame = 0;
        uint8_t data[3] = {0, 0, 0};
        uint8_t size = 0;
    };
    static constexpr size_t kCapacity = 1 << 14;

    ClockFollower() {
        std::lock_guard lock(midi::JackClientMutex());
        _client = jack_client_open("clock-follower", JackNoStartServer, nullptr);
        if (!_client)
            return;
        _port = jack_port_register(_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(_client, &ClockFollower::Process, this);
        if (!_port || jack_activate(_client) != 0) {
            jack_client_close(_client);
            _client = nullptr;
        }
    }
    ~ClockFollower() {
        if (!_client)
            return;
        std::lock_guard lock(midi::JackClientMutex());
        jack_client_close(_client);
    }
    bool Ok() const { return _client != nullptr; }
    double Rate() const { return _client ? jack_get_sample_rate(_client) : 0.0; }

    // The full name of the first MIDI output port whose name holds `part`; empty if none.
    std::string FindOutput(const std::string& part) {
        std::string found;
        const char** ports =
            jack_get_ports(_client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
        for (size_t i = 0; ports && ports[i]; ++i)
            if (found.empty() && std::string(ports[i]).find(part) != std::string::npos)
                found = ports[i];
        jack_free(ports);
        return found;
    }
    bool Follow(const std::string& port) {
        return jack_connect(_client, port.c_str(), jack_port_name(_port)) == 0;
    }

    size_t Count() const { return _count.load(std::memory_order_acquire); }
    const Event& At(size_t i) const { return _events[i]; }
    // Indices of the events of one kind (a status byte).
    std::vector<size_t> Find(uint8_t status, size_t from = 0) const {
        std::vector<size_t> found;
        const size_t n = Count();
        for (size_t i = from; i < n; ++i)
            if (_events[i].data[0] == status)
                found.push_back(i);
        return found;
    }

  private:
    static int Process(jack_nframes_t frames, void* self) {
        auto* f = static_cast<ClockFollower*>(self);
        void* buffer = jack_port_get_buffer(f->_port, frames);
        const jack_nframes_t cycle = jack_last_frame_time(f->_client);
        const uint32_t n = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < n; ++i) {
            jack_midi_event_t e;
            const size_t at = f->_count.load(std::memory_order_relaxed);
            if (jack_midi_event_get(&e, buffer, i) != 0 || at >= kCapacity)
                continue;
            Event& out = f->_events[at];
            out.frame = static_cast<uint64_t>(cycle) + e.time;
            out.size = static_cast<uint8_t>(std::min<size_t>(e.size, 3));
            std::copy(e.buffer, e.buffer + out.size, out.data);
            f->_count.store(at + 1, std::memory_order_release);
        }
        return 0;
    }
    jack_client_t* _client = nullptr;
    jack_port_t* _port = nullptr;
    std::array<Event, kCapacity> _events{};
    std::atomic<size_t> _count{0};
};

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The launchpad's part: the beat clock published every frame, a beat timeline whose tempo
// may change (the beat goes on from where it stood).
struct PlayedClock {
    bool running = false;
    double bpm = 120.0;
    double beatAtMark = 0.0;
    int64_t markNs = 0;

    void StartNow(double atBpm) {
        running = true;
        bpm = atBpm;
        beatAtMark = 0.0;
        markNs = SteadyNs();
    }
    double BeatAt(int64_t ns) const { return beatAtMark + (ns - markNs) * bpm / 60e9; }
    void ChangeTempo(double newBpm) {
        const int64_t now = SteadyNs();
        beatAtMark = BeatAt(now);
        markNs = now;
        bpm = newBpm;
    }
    void Publish() const {
        const int64_t now = SteadyNs();
        midi::ClockOut::Publish(
            midi::BeatAnchor{running, 0, running ? BeatAt(now) : 0.0, now, bpm});
    }
};

// Mean spacing of the ticks among events [from, to), in frames; prints the spread.
double MeanTickSpacing(const ClockFollower& f, size_t from, size_t to, const char* what) {
    std::vector<uint64_t> frames;
    for (size_t i = from; i < to; ++i)
        if (f.At(i).data[0] == 0xF8)
            frames.push_back(f.At(i).frame);
    if (frames.size() < 3)
        return 0.0;
    const double mean = static_cast<double>(frames.back() - frames.front()) / (frames.size() - 1);
    double worst = 0.0, sumSquares = 0.0;
    for (size_t i = 1; i < frames.size(); ++i) {
        const double d = static_cast<double>(frames[i] - frames[i - 1]) - mean;
        worst = std::max(worst, std::abs(d));
        sumSquares += d * d;
    }
    std::printf(
        "[ clock    ] %s: %zu ticks, mean spacing %.2f frames, jitter rms %.2f, worst %.0f "
        "frames\n",
        what, frames.size(), mean, std::sqrt(sumSquares / (frames.size() - 1)), worst);
    return mean;
}

class ClockThroughJack : public MidiThroughJack {
  protected:
    // The clock on and followed: its port appears and the follower is connected to it.
    void StartClock() {
        _clock = std::make_unique<midi::ClockOut>("jack", true);
        _follower = std::make_unique<ClockFollower>();
        ASSERT_TRUE(_follower->Ok()) << "the follower's JACK client did not open";
        // Its port is connected once its client is active (PortOpen).
        std::string port;
        ASSERT_TRUE(testsupport::RunFramesUntil([&] {
            if (_clock->PortOpen())
                port = _follower->FindOutput(midi::ClockOut::kPortName);
            return !port.empty() || !_server->Running();
        })) << "no port named "
            << midi::ClockOut::kPortName << ": " << _clock->Problem();
        ASSERT_FALSE(port.empty()) << _clock->Problem();
        EXPECT_EQ(port.rfind("LoopGrid", 0), 0u) << port;
        ASSERT_TRUE(_follower->Follow(port));
    }
    // Frames go on (publishing the clock) until `done` holds, or a generous deadline.
    bool PlayUntil(const std::function<bool()>& done) {
        return testsupport::RunFramesUntil(done, [&] {
            played.Publish();
            core::MainLoop::RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a frame's pace
        });
    }
    size_t TicksSince(size_t from) const { return _follower->Find(0xF8, from).size(); }

    PlayedClock played;
};

TEST_F(ClockThroughJack, StartThenTicksAtTheTempoAcrossAChangeThenStop) {
    StartClock();
    ASSERT_FALSE(HasFatalFailure());
    const double rate = _follower->Rate();
    // Stopped with a kit: ticks at its tempo already.
    played.bpm = 120.0;
    ASSERT_TRUE(PlayUntil([&] { return TicksSince(0) >= 5; }));
    EXPECT_TRUE(_follower->Find(0xFA).empty());

    // The loops start: Start, with a tick on the same frame, then 24 ticks a beat.
    const size_t before = _follower->Count();
    played.StartNow(120.0);
    ASSERT_TRUE(PlayUntil([&] { return TicksSince(before) >= 100; }));
    const auto starts = _follower->Find(0xFA, before);
    ASSERT_EQ(starts.size(), 1u);
    const size_t start = starts[0];
    ASSERT_LT(start + 1, _follower->Count());
    EXPECT_EQ(_follower->At(start + 1).data[0], 0xF8);
    EXPECT_EQ(_follower->At(start + 1).frame, _follower->At(start).frame);
    const size_t beforeChange = _follower->Count();
    const double at120 = MeanTickSpacing(*_follower, start + 1, beforeChange, "120 bpm");
    const double expected120 = rate * 60.0 / (120.0 * 24);
    EXPECT_NEAR(at120, expected120, 0.01 * expected120);

    // A tempo change: the ticks follow it.
    played.ChangeTempo(150.0);
    ASSERT_TRUE(PlayUntil([&] { return TicksSince(beforeChange) >= 100; }));
    const size_t afterChange = _follower->Count();
    const double at150 = MeanTickSpacing(*_follower, beforeChange + 2, afterChange, "150 bpm");
    const double expected150 = rate * 60.0 / (150.0 * 24);
    EXPECT_NEAR(at150, expected150, 0.01 * expected150);

    // Every loop stops: Stop, and the clock ticks on at the tempo.
    played.running = false;
    ASSERT_TRUE(PlayUntil([&] { return !_follower->Find(0xFC, afterChange).empty(); }));
    const size_t stop = _follower->Find(0xFC, afterChange)[0];
    ASSERT_TRUE(PlayUntil([&] { return TicksSince(stop) >= 5; }));
    // Only clock bytes all along: one Start, one Stop.
    EXPECT_EQ(_follower->Find(0xFA).size(), 1u);
    EXPECT_EQ(_follower->Find(0xFC).size(), 1u);
    for (size_t i = 0; i < _follower->Count(); ++i)
        ASSERT_TRUE(_follower->At(i).data[0] == 0xF8 || _follower->At(i).data[0] == 0xFA ||
                    _follower->At(i).data[0] == 0xFC)
            << "event " << i;
}

TEST_F(ClockThroughJack, SwitchedOffMidRunItStopsAndTicksNoMore) {
    StartClock();
    ASSERT_FALSE(HasFatalFailure());
    played.StartNow(120.0);
    ASSERT_TRUE(PlayUntil([&] { return !_follower->Find(0xFA).empty() && TicksSince(0) >= 20; }));
    _clock->SetEnabled(false);
    ASSERT_TRUE(PlayUntil([&] { return !_follower->Find(0xFC).empty(); }));
    const size_t stop = _follower->Find(0xFC)[0];
    // A quarter of a second more (12 ticks' worth at 120 bpm) brings nothing.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    PlayUntil([&] { return std::chrono::steady_clock::now() >= until; });
    EXPECT_EQ(_follower->Count(), stop + 1);

    // On again mid-run: it joins on a sixteenth (Song Position, Continue) and ticks on.
    _clock->SetEnabled(true);
    ASSERT_TRUE(PlayUntil([&] { return TicksSince(stop) >= 10; }));
    const auto cont = _follower->Find(0xFB, stop);
    ASSERT_EQ(cont.size(), 1u);
    ASSERT_EQ(_follower->At(cont[0] - 1).data[0], 0xF2);
    EXPECT_TRUE(_follower->Find(0xFA, stop).empty());
}

// The hang the clock out once had: JACK 1 clients opened and activated on several threads
// of one process at once (the input's poll thread and the clock's). Ports come and go
// while the input looks every 10 ms and the clock's port is made; every client opens, and
// the clock closes within its bound.
TEST_F(ClockThroughJack, ClientsOpenedOnSeveralThreadsAtOnceAllOpenAndTheClockClosesPromptly) {
    _input = std::make_unique<midi::MidiInput>([] { return midi::MakeSystemBackend("jack"); },
                                               midi::MidiInput::Options{.pollMs = 10});
    for (int round = 0; round < 3; ++round) {
        _clock = std::make_unique<midi::ClockOut>("jack", true);
        for (int i = 0; i < 4; ++i) {
            std::lock_guard lock(midi::JackClientMutex());
            RtMidiOut out(RtMidi::UNIX_JACK, "pads-under-test");
            out.openVirtualPort("out");
        }
        ASSERT_TRUE(testsupport::RunFramesUntil([&] { return _clock->PortOpen(); }))
            << "round " << round << ": " << _clock->Problem();
        const auto begin = std::chrono::steady_clock::now();
        _clock.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - begin,
                  std::chrono::milliseconds(midi::ClockOut::kCloseWaitMs + 500))
            << "round " << round;
    }
    ASSERT_TRUE(testsupport::RunFramesUntil([] { return MidiEvents::Status().available; }));
}

// A server that stops answering (stopped by a signal) cannot hold up the exit: the clock's
// end waits for its thread a bounded time, then leaves it.
TEST_F(ClockThroughJack, AServerThatStopsAnsweringDoesNotHoldUpTheEnd) {
    StartClock();
    ASSERT_FALSE(HasFatalFailure());
    _follower.reset();
    ASSERT_EQ(kill(_server->pid, SIGSTOP), 0);
    const auto begin = std::chrono::steady_clock::now();
    _clock.reset();
    const auto took = std::chrono::steady_clock::now() - begin;
    ASSERT_EQ(kill(_server->pid, SIGCONT), 0);
    EXPECT_LT(took, std::chrono::milliseconds(midi::ClockOut::kCloseWaitMs + 1000));
    // The client left behind ends once the server answers again.
    ASSERT_TRUE(testsupport::RunFramesUntil([] {
        std::unique_lock lock(midi::JackClientMutex(), std::try_to_lock);
        return lock.owns_lock();
    }));
}

TEST(MidiSystem, WithoutOneTheInputSaysWhy) {
    // A server name nobody runs: JACK is not there, and (in this build's auto mode) neither
    // may the sequencer be; either way the input does not throw and says why.
    setenv("JACK_DEFAULT_SERVER", "loopgrid-nobody-runs-this", 1);
    try {
        midi::MakeSystemBackend("jack");
        ADD_FAILURE() << "a JACK server answered under a name nobody runs";
    } catch (const midi::MidiUnavailable& e) {
        EXPECT_NE(std::string(e.what()).find("JACK"), std::string::npos) << e.what();
    }
    // The clock out says so too, and keeps trying without holding anything up.
    midi::ClockOut clock("jack", true);
    ASSERT_TRUE(testsupport::RunFramesUntil([&] { return !clock.Problem().empty(); }));
    EXPECT_FALSE(clock.PortOpen());
    EXPECT_NE(clock.Problem().find("JACK"), std::string::npos) << clock.Problem();
    unsetenv("JACK_DEFAULT_SERVER");
}

TEST(MidiSystem, TheSequencerWhereThereIsOne) {
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq cannot be opened)";
    auto backend = midi::MakeSystemBackend("alsa");
    EXPECT_EQ(backend->Name(), "ALSA sequencer");
    RtMidiOut out(RtMidi::LINUX_ALSA, "pads-under-test");
    out.openVirtualPort("out");
    bool found = false;
    for (const std::string& name : backend->InputPorts())
        found = found || name.find("pads-under-test") != std::string::npos;
    EXPECT_TRUE(found);
}

}  // namespace
