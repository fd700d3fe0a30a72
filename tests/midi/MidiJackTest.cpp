// MIDI through a real MIDI system: a JACK server with the dummy backend, started by the
// test as its own child under a server name of its own, an output port made by the test
// with RtMidi, and the app's MIDI input, which must find the port, open it and hand its
// notes to the main thread. The ALSA sequencer is used the same way where /dev/snd/seq
// can be opened.

#include <RtMidi.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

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
        _out.reset();
        _input.reset();
        _server.reset();
        unsetenv("JACK_DEFAULT_SERVER");
    }

    std::string _serverName;
    std::unique_ptr<JackServer> _server;
    std::unique_ptr<midi::MidiInput> _input;
    std::unique_ptr<RtMidiOut> _out;
    std::vector<MidiMessage> received;
};

TEST_F(MidiThroughJack, NotesFromAPortThatAppearsReachTheMainThread) {
    _input = std::make_unique<midi::MidiInput>([] { return midi::MakeSystemBackend("jack"); },
                                               midi::MidiInput::Options{.pollMs = 50});
    // The server takes a moment to come up; the input keeps looking for it meanwhile.
    ASSERT_TRUE(testsupport::RunFramesUntil(
        [&] { return MidiEvents::Status().available || !_server->Running(); }));
    ASSERT_TRUE(MidiEvents::Status().available) << MidiEvents::Status().unavailableReason;
    EXPECT_EQ(MidiEvents::Status().system, "JACK");

    // A controller appears while the app runs.
    _out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "pads-under-test");
    _out->openVirtualPort("out");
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
