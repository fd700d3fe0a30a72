#include "sync/LinkSession.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>

#if LOOPGRID_HAVE_LINK
#include <ableton/Link.hpp>
#endif

namespace linksync {

namespace {

#if LOOPGRID_HAVE_LINK
// Link finds peers by IPv4 multicast on every interface that is up. Without one that
// can carry multicast it only ever sees itself.
std::string NetworkProblem() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return "the network interfaces cannot be read: Link finds no peers";
    bool multicast = false;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        const unsigned flags = i->ifa_flags;
        if ((flags & IFF_UP) && (flags & IFF_MULTICAST) && !(flags & IFF_LOOPBACK))
            multicast = true;
    }
    freeifaddrs(list);
    if (!multicast)
        return "no network interface with multicast is up: Link finds no peers (the app plays "
               "on its own tempo)";
    return {};
}
#endif

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

#if LOOPGRID_HAVE_LINK

// Link applies a tempo the app commits on its own thread, and in doing so writes the
// session's tempo back to the app's copy: a tempo committed just before that write reads
// for a moment as one the session had before it (an earlier commit, or the tempo before
// the first). Such a read would look like a peer's change. The tempos the session had
// before the last few commits are kept, and for a while after a commit a read of one of
// them gives the tempo committed instead. A peer's tempo is read as soon as it differs
// from every one of them, and in any case once the while is over.
struct LinkSession::Impl {
    explicit Impl(double bpm) : link(bpm) {}

    static constexpr int64_t kSettleUs = 1'000'000;
    static constexpr size_t kKept = 256;

    double Read() const {
        const double seen = link.captureAppSessionState().tempo();
        if (!asked)
            return seen;
        if (SameTempo(seen, *asked) || link.clock().micros().count() - askedAtUs > kSettleUs)
            return seen;
        for (size_t i = 0; i < numBefore; ++i)
            if (SameTempo(seen, before[i]))
                return *asked;
        return seen;
    }

    void Commit(double bpm) {
        auto state = link.captureAppSessionState();
        const auto now = link.clock().micros();
        const double was = state.tempo();
        // Earlier tempos are only kept while the commits are coming in: a burst of them can
        // be applied by Link a few dozen behind the last.
        if (!asked || now.count() - askedAtUs > kSettleUs)
            numBefore = 0;
        if (asked)
            Keep(*asked);
        Keep(was);
        state.setTempo(bpm, now);
        link.commitAppSessionState(state);
        asked = bpm;
        askedAtUs = now.count();
    }

    void Keep(double bpm) {
        for (size_t i = 0; i < numBefore; ++i)
            if (SameTempo(before[i], bpm))
                return;
        if (numBefore == kKept) {
            std::copy(before.begin() + 1, before.end(), before.begin());
            --numBefore;
        }
        before[numBefore++] = bpm;
    }

    static bool SameTempo(double a, double b) { return std::abs(a - b) < 1e-6; }

    ableton::Link link;
    std::optional<double> asked;
    int64_t askedAtUs = 0;
    std::array<double, kKept> before{};
    size_t numBefore = 0;
};

bool LinkSession::Available() {
    return true;
}

LinkSession::LinkSession(double bpm) : _impl(std::make_unique<Impl>(bpm)) {}
LinkSession::~LinkSession() {
    _impl->link.enable(false);
}

void LinkSession::Enable(bool on) {
    _impl->link.enable(on);
}
bool LinkSession::IsEnabled() const {
    return _impl->link.isEnabled();
}
std::string LinkSession::Problem() const {
    return NetworkProblem();
}
size_t LinkSession::NumPeers() const {
    return _impl->link.numPeers();
}

double LinkSession::Tempo() const {
    return _impl->Read();
}

void LinkSession::SetTempo(double bpm) {
    _impl->Commit(std::clamp(bpm, 20.0, 999.0));
}

double LinkSession::BeatAtTime(int64_t hostUs) const {
    return _impl->link.captureAppSessionState().beatAtTime(std::chrono::microseconds(hostUs),
                                                           kQuantum);
}
double LinkSession::PhaseAtTime(int64_t hostUs) const {
    return _impl->link.captureAppSessionState().phaseAtTime(std::chrono::microseconds(hostUs),
                                                            kQuantum);
}
int64_t LinkSession::TimeAtBeat(double beat) const {
    return _impl->link.captureAppSessionState().timeAtBeat(beat, kQuantum).count();
}

void LinkSession::EnableStartStopSync(bool on) {
    _impl->link.enableStartStopSync(on);
}
bool LinkSession::IsStartStopSyncEnabled() const {
    return _impl->link.isStartStopSyncEnabled();
}
bool LinkSession::IsPlaying() const {
    return _impl->link.captureAppSessionState().isPlaying();
}
void LinkSession::SetPlaying(bool playing, int64_t hostUs) {
    auto state = _impl->link.captureAppSessionState();
    state.setIsPlaying(playing, std::chrono::microseconds(hostUs));
    _impl->link.commitAppSessionState(state);
}

int64_t LinkSession::HostNowUs() const {
    return _impl->link.clock().micros().count();
}

int64_t LinkSession::HostTimeOfSteady(int64_t steadyNs) const {
    const int64_t steady = SteadyNowNs();
    const int64_t host = HostNowUs();
    return host + (steadyNs - steady) / 1000;
}

#else  // built without Link: a local timeline that never meets a peer

struct LinkSession::Impl {
    double bpm = 120.0;
    bool startStopSync = false;
    bool playing = false;
};

bool LinkSession::Available() {
    return false;
}

LinkSession::LinkSession(double bpm) : _impl(std::make_unique<Impl>()) {
    _impl->bpm = bpm;
}
LinkSession::~LinkSession() = default;

void LinkSession::Enable(bool) {}
bool LinkSession::IsEnabled() const {
    return false;
}
std::string LinkSession::Problem() const {
    return "this build has no Ableton Link (LOOPGRID_LINK=OFF)";
}
size_t LinkSession::NumPeers() const {
    return 0;
}
double LinkSession::Tempo() const {
    return _impl->bpm;
}
void LinkSession::SetTempo(double bpm) {
    _impl->bpm = std::clamp(bpm, 20.0, 999.0);
}
double LinkSession::BeatAtTime(int64_t hostUs) const {
    return static_cast<double>(hostUs) * _impl->bpm / 60e6;
}
double LinkSession::PhaseAtTime(int64_t hostUs) const {
    const double beat = BeatAtTime(hostUs);
    return beat - kQuantum * std::floor(beat / kQuantum);
}
int64_t LinkSession::TimeAtBeat(double beat) const {
    return static_cast<int64_t>(std::llround(beat * 60e6 / _impl->bpm));
}
void LinkSession::EnableStartStopSync(bool on) {
    _impl->startStopSync = on;
}
bool LinkSession::IsStartStopSyncEnabled() const {
    return _impl->startStopSync;
}
bool LinkSession::IsPlaying() const {
    return _impl->playing;
}
void LinkSession::SetPlaying(bool playing, int64_t) {
    _impl->playing = playing;
}
int64_t LinkSession::HostNowUs() const {
    return SteadyNowNs() / 1000;
}
int64_t LinkSession::HostTimeOfSteady(int64_t steadyNs) const {
    return steadyNs / 1000;
}

#endif

}  // namespace linksync
