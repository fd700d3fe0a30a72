// LoopGrid against real Link peers on this machine: LinkHut (ableton-link-utils, a peer
// nobody here wrote) on a dummy JACK server, which applies its tempo keys in its audio
// callback, and a second Link instance of this process as a witness of the session's beat
// timeline. The engine runs on the null driver's real-time thread, whose blocks carry the
// time they are heard, so its bar lines can be placed in host time: as the engine reports
// them (its timeline read), and as its output sounds them (the metronome's accents found
// in the captured output).
//
// Every case skips itself, saying why, where Link cannot work here: a build without it, no
// network interface with multicast, a second peer that does not see the first.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OggFixture.h"
#include "OutputCapture.h"
#include "core/Dispatcher.h"
#include "core/FrameClock.h"
#include "engine/AudioRuntime.h"
#include "engine/SoundEngineController.h"
#include "mixer/System.h"
#include "support/TempDir.h"
#include "sync/LinkSession.h"

namespace {

using Clock = std::chrono::steady_clock;
// Deadlines only guard against a hang (a peer that never shows up); nothing here is timed
// but the measured phase, which is what the cases are about.
constexpr auto kDeadline = std::chrono::seconds(30);

bool PollUntil(const std::function<bool()>& done, const std::function<void()>& step,
               Clock::duration deadline = kDeadline) {
    const auto start = Clock::now();
    while (!done()) {
        if (Clock::now() - start > deadline)
            return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return true;
}

void Nap() {}

// Why Link cannot meet a peer here; empty when a second instance sees the first.
std::string LinkCannotWorkHere() {
    if (!linksync::LinkSession::Available())
        return "built without Ableton Link (LOOPGRID_LINK=OFF)";
    linksync::LinkSession a(120.0), b(120.0);
    if (!a.Problem().empty())
        return a.Problem();
    a.Enable(true);
    b.Enable(true);
    if (!PollUntil([&] { return a.NumPeers() == 1 && b.NumPeers() == 1; }, Nap,
                   std::chrono::seconds(10)))
        return "a second Link peer on this machine does not see the first within 10 s: "
               "multicast does not reach it (see `ip link`, `ip route`)";
    return {};
}

// A child process with its stdin on a pipe and its output in files.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& outPath) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        _pid = fork();
        if (_pid == 0) {
            dup2(fds[0], 0);
            close(fds[1]);
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            for (const std::string& e : env)
                putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(fds[0]);
        _stdin = fds[1];
    }
    ~Child() {
        if (_stdin >= 0)
            close(_stdin);
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            int status = 0;
            waitpid(_pid, &status, 0);
        }
    }
    bool Running() const { return _pid > 0 && waitpid(_pid, nullptr, WNOHANG) == 0; }
    void Type(char key) const {
        if (_stdin >= 0)
            (void)!write(_stdin, &key, 1);
    }

  private:
    pid_t _pid = -1;
    int _stdin = -1;
};

bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// LinkHut's last status line: "yes | 1 | 4 | no [stopped] | 121.00 | 9.01 | XXOO".
struct HutStatus {
    int peers = -1;
    double tempo = 0.0;
};
HutStatus LastHutStatus(const std::string& out) {
    HutStatus s;
    const size_t at = out.rfind("yes ");
    if (at == std::string::npos)
        return s;
    std::vector<std::string> fields;
    std::stringstream line(out.substr(at, out.find('\r', at) - at));
    for (std::string f; std::getline(line, f, '|');)
        fields.push_back(f);
    if (fields.size() < 5)
        return s;
    s.peers = std::atoi(fields[1].c_str());
    s.tempo = std::atof(fields[4].c_str());
    return s;
}

// The engine on the null driver, in real time, with one two-bar loop of the kit's tempo:
// beat clicks over a tone, or silence (where the output is measured, the metronome's
// clicks are all it sounds).
enum class Loop { Clicks, Silent };

std::vector<uint8_t> SilentLoop(int bpm) {
    const int rate = 44100;
    const int64_t frames = int64_t{rate} * 60 / bpm * 4 * 2;
    return enginetest::EncodeOgg(std::vector<float>(static_cast<size_t>(frames) * 2, 0.0f), 2,
                                 rate);
}

class RealTimeEngine {
  public:
    explicit RealTimeEngine(int bpm, Loop loop = Loop::Clicks) {
        mixer::SystemSettings settings;
        settings.sampleRate = 48000;
        settings.bufferFrames = 256;
        _system = std::make_unique<mixer::System>(settings);
        _system->Start(mixer::DriverKind::Null);
        engine::AudioRuntime::SetSystem(_system.get());
        _engine = std::make_unique<engine::SoundEngineController>(1, 1, bpm);
        _engine->LoadNextSound(
            loop == Loop::Silent ? SilentLoop(bpm) : enginetest::MakeClickLoop(bpm, 2, 440.0f), 0,
            engine::SoundType::LOOP);
    }
    ~RealTimeEngine() {
        _engine->Release();
        _system->Update();
        _system->Stop();
        engine::AudioRuntime::SetSystem(nullptr);
    }
    engine::SoundEngineController& Engine() { return *_engine; }
    mixer::System& System() { return *_system; }
    void Frame() {
        core::FrameClock::Instance().BeginFrame();
        core::Dispatcher::Instance().Drain();
        _system->Update();
        _engine->Tick();
        if (_afterFrame)
            _afterFrame();
    }
    // Runs after every frame's tick (or no longer, given nothing).
    void AfterEachFrame(std::function<void()> fn) { _afterFrame = std::move(fn); }

  private:
    std::function<void()> _afterFrame;
    std::unique_ptr<mixer::System> _system;
    std::unique_ptr<engine::SoundEngineController> _engine;
};

// The distance of the engine's bar line from the witness's, in ms, as of the engine's
// last tick (positive: the engine is ahead).
double BarLineErrorMs(const engine::SoundEngineController& e, const linksync::LinkSession& w) {
    const double q = linksync::LinkSession::kQuantum;
    double d = e.LinkHeardEngineBeat() - w.PhaseAtTime(e.LinkHeardHostUs());
    d -= q * std::floor(d / q + 0.5);
    return d * 60000.0 / w.Tempo();
}

struct PhaseFigures {
    double worstMs = 0.0;
    double meanAbsMs = 0.0;
    double minRate = 1.0;
    double maxRate = 1.0;
    int samples = 0;
};

// Runs frames for `seconds` of real time and measures the engine's bar lines against the
// witness's at every tick.
PhaseFigures MeasurePhase(RealTimeEngine& rt, const linksync::LinkSession& witness,
                          double seconds) {
    PhaseFigures f;
    double sum = 0.0;
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    int64_t lastHost = 0;
    while (Clock::now() < until) {
        rt.Frame();
        const engine::SoundEngineController& e = rt.Engine();
        if (e.LinkHeardHostUs() != lastHost) {
            lastHost = e.LinkHeardHostUs();
            const double err = BarLineErrorMs(e, witness);
            f.worstMs = std::max(f.worstMs, std::abs(err));
            sum += std::abs(err);
            ++f.samples;
            f.minRate = std::min(f.minRate, e.LinkRate());
            f.maxRate = std::max(f.maxRate, e.LinkRate());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    f.meanAbsMs = f.samples > 0 ? sum / f.samples : 0.0;
    return f;
}

// The metronome's clicks as the output sounds them, against the witness's timeline: each
// accent's onset from the bar line (the host time of beat 4k), each other click's from its
// beat. Collected every frame, so a click's output time goes onto Link's clock within a
// frame of being rendered, as the engine converts its own (the steady and raw clocks drift
// apart by parts per million).
class HeardBars {
  public:
    HeardBars(mixer::System& system, const linksync::LinkSession& witness)
        : _capture(system), _witness(witness) {}

    void Collect() {
        for (const synctest::HeardClick& c : _capture.Drain()) {
            const int64_t host = _witness.HostTimeOfSteady(c.outputNs);
            const double beat = _witness.BeatAtTime(host);
            const double q = linksync::LinkSession::kQuantum;
            const double line = c.accent ? q * std::round(beat / q) : std::round(beat);
            const double ms = static_cast<double>(host - _witness.TimeAtBeat(line)) / 1000.0;
            if (!c.accent && std::fmod(std::fmod(line, q) + q, q) == 0.0)
                ++misplaced;  // a beat's click on a bar line: the accent is elsewhere
            (c.accent ? worstAccentMs : worstBeatMs) =
                std::max(c.accent ? worstAccentMs : worstBeatMs, std::abs(ms));
            (c.accent ? accents : beats) += 1;
            sumAbsMs += std::abs(ms);
        }
    }
    double MeanAbsMs() const { return accents + beats > 0 ? sumAbsMs / (accents + beats) : 0.0; }
    uint64_t Dropped() const { return _capture.Dropped(); }
    double SecondsCaptured() const { return _capture.SecondsCaptured(); }

    int accents = 0;
    int beats = 0;
    int misplaced = 0;
    double worstAccentMs = 0.0;
    double worstBeatMs = 0.0;
    double sumAbsMs = 0.0;

  private:
    synctest::OutputCapture _capture;
    const linksync::LinkSession& _witness;
};

// What the output sounded must be on the witness's bar lines and beats.
void ExpectHeardOnTheLines(const HeardBars& h, const char* what, int minAccents) {
    std::printf(
        "%s, heard at the output (%.1f s captured): %d accents %.3f ms from the bar lines at "
        "worst, %d beats %.3f ms from theirs at worst, %.3f ms on average\n",
        what, h.SecondsCaptured(), h.accents, h.worstAccentMs, h.beats, h.worstBeatMs,
        h.MeanAbsMs());
    EXPECT_EQ(h.Dropped(), 0u) << "the capture has gaps";
    EXPECT_GE(h.accents, minAccents);
    EXPECT_GE(h.beats, 3 * minAccents - 3);
    EXPECT_EQ(h.misplaced, 0) << "beat clicks on bar lines";
    EXPECT_LT(h.worstAccentMs, 1.0);
    EXPECT_LT(h.worstBeatMs, 1.0);
}

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

class LinkPeers : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string why = LinkCannotWorkHere();
        if (!why.empty())
            GTEST_SKIP() << why;
    }
};

// Switches Link on (with the metronome, or the start/stop sync, where asked) and runs frames
// until the engine is ready to play with one peer in its session.
testing::AssertionResult LinkOnWithOnePeer(RealTimeEngine& rt, bool metronome,
                                           bool startStop = false) {
    auto& e = rt.Engine();
    engine::TimingOptions options = e.GetTimingOptions();
    options.link = true;
    if (metronome)
        options.metronome = true;
    if (startStop)
        options.linkStartStop = true;
    e.SetTimingOptions(options);
    if (PollUntil([&] { return e.IsReadyToPlay() && e.LinkPeers() == 1; }, [&] { rt.Frame(); }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "ready " << e.IsReadyToPlay() << ", peers " << e.LinkPeers();
}

// Starts the loops against a session and checks they begin on its bar line and stay there.
void StartOnTheSessionsBar(RealTimeEngine& rt, linksync::LinkSession& witness) {
    auto& e = rt.Engine();
    e.PressLoop(0);
    ASSERT_TRUE(PollUntil([&] { return e.ClockFrame() > 0 && !e.LinkWaitingForBar(); },
                          [&] { rt.Frame(); }));
    // The first frame of the loop plays on the session's bar line: the witness's phase at
    // the host time the engine reports for the loop's frame is that frame's phase.
    ASSERT_TRUE(e.LinkPhaseLocked());
    EXPECT_LT(std::abs(BarLineErrorMs(e, witness)), 1.0)
        << "the loops started " << BarLineErrorMs(e, witness) << " ms off the bar line";
}

TEST_F(LinkPeers, LinkHutJoinsAndItsTempoChangeIsFollowed) {
    if (!OnPath("LinkHut") || !OnPath("jackd"))
        GTEST_SKIP() << "LinkHut (ableton-link-utils) or jackd (jackd1) is not installed";
    testsupport::TempDir dir;
    // LinkHut applies its tempo keys in its JACK callback: a server of our own, the dummy
    // backend, found by name.
    // One name for every run (the cases run one at a time): a server that died without
    // cleaning up (jackd1 can crash when its last client goes) is taken over, not piled up
    // until jackd refuses another.
    const std::string server = "loopgrid-link-test";
    Child jack({"jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"},
               {}, (dir.Path() / "jackd.log").string());
    const std::string shm = "/dev/shm/jack-" + std::to_string(getuid()) + "/" + server;
    struct stat st {};
    // Up once its driver runs (a directory of the name may be left by a crashed server).
    ASSERT_TRUE(PollUntil(
        [&] {
            return stat(shm.c_str(), &st) == 0 &&
                   ReadAll((dir.Path() / "jackd.log").string()).find("dummy_pcm") !=
                       std::string::npos;
        },
        Nap))
        << "jackd did not start: " << ReadAll((dir.Path() / "jackd.log").string());
    const std::string hutOut = (dir.Path() / "linkhut.out").string();
    Child hut({"LinkHut"}, {"JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1"}, hutOut);
    hut.Type('a');  // LinkHut starts with Link off

    // The kit's tempo is LinkHut's 120 bpm, so whichever session wins when the two meet,
    // the tempo is the same; the change below comes from LinkHut alone.
    RealTimeEngine rt(120, Loop::Silent);
    auto& e = rt.Engine();
    ASSERT_TRUE(LinkOnWithOnePeer(rt, true)) << "LinkHut: " << ReadAll(hutOut);
    EXPECT_TRUE(e.LinkEnabled());
    EXPECT_TRUE(PollUntil([&] { return LastHutStatus(ReadAll(hutOut)).peers == 1; }, Nap));
    EXPECT_NEAR(e.LinkSessionTempo(), 120.0, 1e-3);

    // LinkHut's tempo change reaches the session here, and the engine asks for it, within
    // a second (the deadline is only against a hang).
    const auto typed = Clock::now();
    hut.Type('e');  // LinkHut: tempo + 1
    ASSERT_TRUE(PollUntil([&] { return e.GetTimingOptions().TempoHundredths() == 10083; },
                          [&] { rt.Frame(); }, std::chrono::seconds(10)));
    const double reachedMs = MsSince(typed);
    ASSERT_TRUE(
        PollUntil([&] { return std::abs(e.CurrentBpm() - 121.0) < 0.02 && !e.IsChangingTempo(); },
                  [&] { rt.Frame(); }))
        << "session " << e.LinkSessionTempo() << " bpm, engine " << e.TempoHundredths();
    std::printf(
        "LinkHut's tempo change (120 -> 121 bpm) reached LoopGrid in %.1f ms, heard at the "
        "new tempo after %.1f ms (the loops' stretch)\n",
        reachedMs, MsSince(typed));
    EXPECT_LT(reachedMs, 1000.0);
    EXPECT_NEAR(LastHutStatus(ReadAll(hutOut)).tempo, 121.0, 0.01);
    // 121 / 120 is 100.83 % of the kit's tempo: the loops are stretched to its hundredths.
    EXPECT_EQ(e.TempoHundredths(), 10083);
    EXPECT_NEAR(e.CurrentBpm(), 121.0, 121.0 * 0.0001);
    EXPECT_EQ(e.GetTimingOptions().tempoPercent, 101);

    // The first press starts on the session's next bar line and stays on it: a witness
    // peer's bar lines against the engine's, for a few seconds.
    linksync::LinkSession witness(121.0);
    witness.Enable(true);
    ASSERT_TRUE(PollUntil([&] { return witness.NumPeers() == 2; }, [&] { rt.Frame(); }));
    // The metronome heard at the output from the first press on: its accents on the
    // witness's bar lines.
    HeardBars heard(rt.System(), witness);
    rt.AfterEachFrame([&] { heard.Collect(); });
    StartOnTheSessionsBar(rt, witness);
    const PhaseFigures f = MeasurePhase(rt, witness, 4.0);
    std::printf(
        "LinkHut session: %d ticks, bar lines %.3f ms apart at worst, %.3f ms on "
        "average; rate %.5f..%.5f\n",
        f.samples, f.worstMs, f.meanAbsMs, f.minRate, f.maxRate);
    EXPECT_GT(f.samples, 50);
    EXPECT_LT(f.worstMs, 1.0);
    EXPECT_GE(f.minRate, 0.999 - 1e-9);
    EXPECT_LE(f.maxRate, 1.001 + 1e-9);

    // Every loop stopped, then a press: the rewound loops start on the next bar line again.
    e.PressLoop(0);
    ASSERT_EQ(e.Beat(), -1);
    rt.Frame();
    e.PressLoop(0);
    ASSERT_TRUE(PollUntil([&] { return e.ClockFrame() > 0 && !e.LinkWaitingForBar(); },
                          [&] { rt.Frame(); }));
    const PhaseFigures again = MeasurePhase(rt, witness, 1.0);
    EXPECT_LT(again.worstMs, 1.0) << "after the rewind";
    rt.AfterEachFrame({});
    // The start, two bars and the start after the rewind (121 bpm: a bar is 1.98 s).
    ExpectHeardOnTheLines(heard, "LinkHut session", 3);

    // A tempo chosen here reaches the peers within a second: the witness, and LinkHut
    // (whose status line is printed every few ms).
    engine::TimingOptions options = e.GetTimingOptions();
    options.tempoPercent = 102;
    options.tempoHundredths = 0;
    const auto chosen = Clock::now();
    e.SetTimingOptions(options);
    ASSERT_TRUE(PollUntil([&] { return std::abs(witness.Tempo() - 122.4) < 1e-3; },
                          [&] { rt.Frame(); }, std::chrono::seconds(10)))
        << "the witness's tempo: " << witness.Tempo();
    const double witnessMs = MsSince(chosen);
    ASSERT_TRUE(
        PollUntil([&] { return std::abs(LastHutStatus(ReadAll(hutOut)).tempo - 122.4) < 0.01; },
                  [&] { rt.Frame(); }, std::chrono::seconds(10)))
        << "LinkHut: " << ReadAll(hutOut).substr(0, 400);
    const double hutMs = MsSince(chosen);
    std::printf(
        "LoopGrid's tempo change (102 %%: 122.4 bpm) reached the witness in %.1f ms, "
        "LinkHut's status line in %.1f ms\n",
        witnessMs, hutMs);
    EXPECT_LT(witnessMs, 1000.0);
    EXPECT_LT(hutMs, 1000.0);
}

// A session tempo beyond the kit's range is clamped, said once, and the app plays on.
TEST_F(LinkPeers, ASessionTempoOutOfRangeIsClampedWithAMessage) {
    RealTimeEngine rt(120);
    auto& e = rt.Engine();
    linksync::LinkSession other(120.0);
    other.Enable(true);
    ASSERT_TRUE(LinkOnWithOnePeer(rt, false));
    other.SetTempo(300.0);
    ASSERT_TRUE(PollUntil([&] { return !e.LinkMessage().empty() && !e.IsChangingTempo(); },
                          [&] { rt.Frame(); }));
    EXPECT_NE(e.LinkMessage().find("300.00 bpm is outside 50..200 %"), std::string::npos)
        << e.LinkMessage();
    EXPECT_EQ(e.TempoPercent(), 200);
    EXPECT_NEAR(e.LinkSessionTempo(), 300.0, 1e-3);  // the session keeps its own tempo
}

// Start/stop shared with a peer: the loops' start sets the session playing, a peer's stop
// stops every loop, and the next press starts the session again.
TEST_F(LinkPeers, StartAndStopAreSharedWithThePeers) {
    linksync::LinkSession peer(120.0);
    peer.EnableStartStopSync(true);
    peer.Enable(true);
    RealTimeEngine rt(120);
    auto& e = rt.Engine();
    ASSERT_TRUE(LinkOnWithOnePeer(rt, false, true));
    EXPECT_FALSE(peer.IsPlaying());
    e.PressLoop(0);
    ASSERT_TRUE(PollUntil([&] { return peer.IsPlaying(); }, [&] { rt.Frame(); }));
    peer.SetPlaying(false, peer.HostNowUs());
    ASSERT_TRUE(PollUntil([&] { return e.Beat() == -1; }, [&] { rt.Frame(); }));
    EXPECT_EQ(e.GetLoopStateOf(0), engine::LoopState::STOPPED);
    e.PressLoop(0);
    ASSERT_TRUE(PollUntil([&] { return peer.IsPlaying(); }, [&] { rt.Frame(); }));
    // Every loop stopped here: the session stops.
    e.PressLoop(0);
    ASSERT_TRUE(PollUntil([&] { return !peer.IsPlaying(); }, [&] { rt.Frame(); }));
}

// The minute the sync has to hold: bar lines within 1 ms of a peer's over 60 s of real
// time. Only with LOOPGRID_LINK_LONG=1 (./test --link-sync).
TEST_F(LinkPeers, BarLinesStayWithinAMillisecondOfAPeersForAMinute) {
    const char* on = std::getenv("LOOPGRID_LINK_LONG");
    if (!on || std::string(on) != "1")
        GTEST_SKIP() << "the minute-long measurement runs with LOOPGRID_LINK_LONG=1 "
                        "(./test --link-sync)";
    linksync::LinkSession witness(120.0);
    witness.Enable(true);
    RealTimeEngine rt(120, Loop::Silent);
    ASSERT_TRUE(LinkOnWithOnePeer(rt, true));
    HeardBars heard(rt.System(), witness);
    rt.AfterEachFrame([&] { heard.Collect(); });
    StartOnTheSessionsBar(rt, witness);
    const PhaseFigures f = MeasurePhase(rt, witness, 60.0);
    rt.AfterEachFrame({});
    std::printf(
        "one minute: %d ticks, bar lines %.3f ms apart at worst, %.3f ms on average; "
        "rate %.5f..%.5f\n",
        f.samples, f.worstMs, f.meanAbsMs, f.minRate, f.maxRate);
    EXPECT_GT(f.samples, 1000);
    EXPECT_LT(f.worstMs, 1.0);
    ExpectHeardOnTheLines(heard, "one minute", 30);
}

}  // namespace

namespace {

// Run in a network namespace of its own (no interface but a loopback that is down, see the
// case below): Link finds no network, the engine says so and plays on.
TEST(LinkWithoutANetwork, DISABLED_SaysWhyAndPlaysOn) {
    RealTimeEngine rt(120);
    auto& e = rt.Engine();
    engine::TimingOptions options = e.GetTimingOptions();
    options.link = true;
    e.SetTimingOptions(options);
    ASSERT_TRUE(PollUntil([&] { return e.IsReadyToPlay(); }, [&] { rt.Frame(); }));
    EXPECT_NE(e.LinkProblem().find("no network interface with multicast"), std::string::npos)
        << e.LinkProblem();
    EXPECT_EQ(e.LinkPeers(), 0u);
    EXPECT_NEAR(e.LinkSessionTempo(), 120.0, 1e-3);
    // Alone, the session is its own: the press starts on its next bar and the loops run.
    e.PressLoop(0);
    ASSERT_TRUE(PollUntil([&] { return e.ClockFrame() > 44100; }, [&] { rt.Frame(); }));
    EXPECT_EQ(e.GetLoopStateOf(0), engine::LoopState::PLAYING);
}

// Runs `args` (found on PATH, no shell: a path with spaces stays one argument) and returns
// its exit status, -1 when it could not run or was killed; `quiet` sends its stderr away.
int RunAndWait(const std::vector<std::string>& args, bool quiet) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
                dup2(null, 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(LinkWithoutANetwork, TheOptionSaysWhyAndTheAppPlaysOn) {
    if (!linksync::LinkSession::Available())
        GTEST_SKIP() << "built without Ableton Link (LOOPGRID_LINK=OFF)";
    if (!OnPath("unshare") || RunAndWait({"unshare", "-n", "true"}, true) != 0)
        GTEST_SKIP() << "cannot make a network namespace here (unshare -n)";
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    ASSERT_GT(n, 0);
    self.resize(static_cast<size_t>(n));
    EXPECT_EQ(RunAndWait({"unshare", "-n", self, "--gtest_also_run_disabled_tests",
                          "--gtest_filter=LinkWithoutANetwork.DISABLED_SaysWhyAndPlaysOn"},
                         false),
              0)
        << "unshare -n " << self;
}

}  // namespace
