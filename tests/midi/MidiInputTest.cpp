// The MIDI input over a fake MIDI system whose ports come and go when the test says:
// hot-plug, a system that is missing at first, messages reaching the main thread, a flood
// that fills the queue.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "core/Log.h"
#include "core/MainLoop.h"
#include "midi/MidiEvents.h"
#include "midi/MidiInput.h"
#include "support/RealWork.h"

namespace {

using midi::MidiEvents;
using midi::MidiMessage;

// The fake system: a port list, and the ports open now with their callbacks.
struct FakeSystem {
    // Guards the port list and the open map, which the input's poll thread or a sender thread can
    // use at the same time as the test.
    std::mutex mutex;
    std::vector<std::string> ports;
    struct Sink {
        midi::ByteSink sink;
        void* user;
    };
    // Keyed by port name. Open adds the entry and FakePort's destructor erases it, so IsOpen tells
    // whether the input still holds the port.
    std::map<std::string, Sink> open;
    // While false, both the backend factory and InputPorts throw: the first stands for a system
    // missing at the start, the second for one that goes away later.
    bool present = true;
    bool refuseOpen = false;
    // Counts every factory call, also those that throw, so a test can see how often the system was
    // looked for.
    int made = 0;

    // Changes only the list. An open port keeps its sink until the input polls, sees the name gone
    // and destroys its FakePort.
    void SetPorts(std::vector<std::string> names) {
        std::lock_guard lock(mutex);
        ports = std::move(names);
    }
    bool IsOpen(const std::string& name) {
        std::lock_guard lock(mutex);
        return open.count(name) != 0;
    }
    // Sends on the port as the MIDI library would, from its own thread.
    void Send(const std::string& name, std::vector<uint8_t> bytes) {
        // Held during the callback, so the port cannot be erased halfway through. The sink must
        // therefore not call back into this system: the mutex is not recursive.
        std::lock_guard lock(mutex);
        auto it = open.find(name);
        ASSERT_NE(it, open.end()) << name << " is not open";
        it->second.sink(bytes.data(), bytes.size(), it->second.user);
    }
};

class FakePort : public midi::OpenPort {
  public:
    FakePort(FakeSystem& system, std::string name) : _system(system), _name(std::move(name)) {}
    // Takes the system's mutex, so a port must not be destroyed by code that already holds it.
    ~FakePort() override {
        std::lock_guard lock(_system.mutex);
        _system.open.erase(_name);
    }

  private:
    FakeSystem& _system;
    std::string _name;
};

class FakeBackend : public midi::PortBackend {
  public:
    explicit FakeBackend(FakeSystem& system) : _system(system) {}
    std::string Name() const override { return "fake"; }
    std::vector<std::string> InputPorts() override {
        std::lock_guard lock(_system.mutex);
        if (!_system.present)
            throw midi::MidiUnavailable("fake: server gone");
        return _system.ports;
    }
    std::unique_ptr<midi::OpenPort> Open(const std::string& name, midi::ByteSink sink,
                                         void* user) override {
        std::lock_guard lock(_system.mutex);
        if (_system.refuseOpen)
            throw midi::MidiUnavailable("fake: busy");
        // A port can vanish between being listed and being opened. That gives null, while a port
        // that is there but refuses throws.
        if (std::find(_system.ports.begin(), _system.ports.end(), name) == _system.ports.end())
            return nullptr;
        _system.open[name] = {sink, user};
        return std::make_unique<FakePort>(_system, name);
    }

  private:
    FakeSystem& _system;
};

class MidiInputTest : public ::testing::Test {
  protected:
    MidiInputTest() {
        MidiEvents::Received().Subscribe([this](const MidiMessage& m) { received.push_back(m); });
    }
    // Without a thread the test itself decides when ports are polled, so each step has one known
    // outcome. The factory runs again whenever the input looks for the system anew.
    std::unique_ptr<midi::MidiInput> Make(bool thread = false) {
        return std::make_unique<midi::MidiInput>(
            [this]() -> std::unique_ptr<midi::PortBackend> {
                std::lock_guard lock(system.mutex);
                ++system.made;
                if (!system.present)
                    throw midi::MidiUnavailable("fake: no server");
                return std::make_unique<FakeBackend>(system);
            },
            midi::MidiInput::Options{.pollMs = 5, .thread = thread});
    }
    // The posted jobs (status and drains) run in the frame.
    void Poll(midi::MidiInput& input) {
        // The poll comes first: a frame run before it would leave this poll's status still
        // waiting, and the checks would see the old one.
        input.PollPorts();
        core::MainLoop::RunFrame();
    }
    FakeSystem system;
    std::vector<MidiMessage> received;
    core::LogCapture log;
};

TEST_F(MidiInputTest, PortsThatAppearAreOpenedAndPortsThatGoAreDropped) {
    system.SetPorts({"Pads A"});
    auto input = Make();
    Poll(*input);
    EXPECT_TRUE(MidiEvents::Status().available);
    EXPECT_EQ(MidiEvents::Status().ports, std::vector<std::string>{"Pads A"});
    EXPECT_TRUE(log.Contains(core::LogLevel::Info, "MIDI input opened: \"Pads A\""));

    system.SetPorts({"Pads A", "Keys B"});
    Poll(*input);
    EXPECT_EQ(MidiEvents::Status().ports, (std::vector<std::string>{"Pads A", "Keys B"}));
    // Still one after two polls: a port that stays is not opened a second time.
    EXPECT_EQ(log.Count(core::LogLevel::Info, "MIDI input opened: \"Pads A\""), 1);

    system.Send("Keys B", {0x90, 60, 100});
    core::MainLoop::RunFrame();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (MidiMessage{MidiMessage::Type::NoteOn, 0, 60, 100}));

    system.SetPorts({"Keys B"});
    Poll(*input);
    // Asks the fake, not the status, so it proves that the port object was destroyed and not just
    // left out of the list.
    EXPECT_FALSE(system.IsOpen("Pads A"));
    EXPECT_EQ(MidiEvents::Status().ports, std::vector<std::string>{"Keys B"});
    EXPECT_TRUE(log.Contains(core::LogLevel::Info, "MIDI input gone: \"Pads A\""));

    // Plugged in again: opened again, with a fresh parser.
    system.SetPorts({"Keys B", "Pads A"});
    Poll(*input);
    EXPECT_TRUE(system.IsOpen("Pads A"));
    system.Send("Pads A", {0x80, 60, 0});
    core::MainLoop::RunFrame();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].type, MidiMessage::Type::NoteOff);

    // Destroying the input must close every port it holds. It happens here, while the system the
    // ports refer to is still alive.
    input.reset();
    EXPECT_FALSE(system.IsOpen("Pads A"));
    EXPECT_FALSE(system.IsOpen("Keys B"));
}

TEST_F(MidiInputTest, NoSystemIsReportedAndTriedAgain) {
    system.present = false;
    auto input = Make();
    Poll(*input);
    Poll(*input);
    EXPECT_FALSE(MidiEvents::Status().available);
    EXPECT_EQ(MidiEvents::Status().unavailableReason, "fake: no server");
    // Two polls failed for the same reason, yet the warning appears once; the count of 2 below
    // shows that both really tried.
    EXPECT_EQ(log.Count(core::LogLevel::Warning, "MIDI: none (fake: no server); playing on"), 1);
    EXPECT_EQ(system.made, 2);

    system.present = true;
    system.SetPorts({"Pads"});
    Poll(*input);
    EXPECT_TRUE(MidiEvents::Status().available);
    EXPECT_EQ(MidiEvents::Status().ports, std::vector<std::string>{"Pads"});

    // The system goes away under open ports: they are closed, and it is looked for again.
    system.present = false;
    // The backend already exists here, so the failure comes from InputPorts and not from the
    // factory.
    Poll(*input);
    EXPECT_FALSE(MidiEvents::Status().available);
    EXPECT_TRUE(MidiEvents::Status().ports.empty());
    EXPECT_FALSE(system.IsOpen("Pads"));
    EXPECT_TRUE(log.Contains(core::LogLevel::Info, "MIDI input gone: \"Pads\""));
}

TEST_F(MidiInputTest, PortNamesAreQuotedAndShortenedInTheLog) {
    // 510 bytes with a newline and a terminal escape in them. Copied raw, the name would break the
    // log line, colour the terminal and pass the 200-byte limit checked below.
    const std::string hostile = "evil\n\x1b[31m" + std::string(500, 'x');
    system.SetPorts({hostile});
    system.refuseOpen = true;
    auto input = Make();
    Poll(*input);
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find('\x1b'), std::string::npos) << line.text;
        EXPECT_LT(line.text.size(), 200u) << line.text;
    }
    // The expected text holds a backslash and the letter n: the newline is escaped, not removed.
    EXPECT_TRUE(log.ContainsSubstring("MIDI input not opened: \"evil\\n"));
    // Refused once, not again at every poll while it stays.
    Poll(*input);
    EXPECT_EQ(log.Texts(core::LogLevel::Warning).size(), 1u);
}

TEST_F(MidiInputTest, AFloodFillsTheQueueAndIsDroppedNotGrown) {
    system.SetPorts({"Pads"});
    auto input = Make();
    Poll(*input);
    const size_t sent = midi::MidiInput::kQueueCapacity * 4;
    std::thread sender([&] {
        for (size_t i = 0; i < sent; ++i)
            system.Send("Pads", {0xB0, 1, static_cast<uint8_t>(i & 0x7F)});
    });
    // Joined before any frame runs, so nothing is drained during the flood. The queue then keeps
    // exactly its capacity, and the other three quarters count as dropped.
    sender.join();
    core::MainLoop::RunFrame();
    EXPECT_EQ(received.size(), midi::MidiInput::kQueueCapacity);
    EXPECT_EQ(input->Dropped(), sent - midi::MidiInput::kQueueCapacity);
    // Drained, it takes messages again.
    system.Send("Pads", {0x90, 1, 1});
    core::MainLoop::RunFrame();
    // The flood's messages are still in the list, so only the last one tells whether the queue
    // accepts again.
    EXPECT_EQ(received.back(), (MidiMessage{MidiMessage::Type::NoteOn, 0, 1, 1}));
}

TEST_F(MidiInputTest, ItsThreadFindsAPortThatIsPluggedIn) {
    auto input = Make(/*thread=*/true);
    // Waits for the thread's first successful look, so the port set next appears while the input
    // is already running.
    ASSERT_TRUE(testsupport::RunFramesUntil([] { return MidiEvents::Status().available; }));
    system.SetPorts({"Late pads"});
    // Frames must keep running while waiting, since the thread's status reaches the test through
    // them. Once the name is listed, the port is open and Send can find it.
    ASSERT_TRUE(testsupport::RunFramesUntil(
        [] { return MidiEvents::Status().ports == std::vector<std::string>{"Late pads"}; }));
    system.Send("Late pads", {0x99, 36, 90});
    ASSERT_TRUE(testsupport::RunFramesUntil([&] { return !received.empty(); }));
    // The low four bits of the status byte are the channel, counted from 0: 0x99 is a note on for
    // channel 9.
    EXPECT_EQ(received[0], (MidiMessage{MidiMessage::Type::NoteOn, 9, 36, 90}));
    system.SetPorts({});
    ASSERT_TRUE(testsupport::RunFramesUntil([] { return MidiEvents::Status().ports.empty(); }));
}

}  // namespace
