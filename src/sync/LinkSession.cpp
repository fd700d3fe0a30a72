#include "sync/LinkSession.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cmath>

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

struct LinkSession::Impl {
    explicit Impl(double bpm) : link(bpm) {}
    ableton::Link link;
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
    return _impl->link.captureAppSessionState().tempo();
}

void LinkSession::SetTempo(double bpm) {
    auto state = _impl->link.captureAppSessionState();
    state.setTempo(std::clamp(bpm, 20.0, 999.0), _impl->link.clock().micros());
    _impl->link.commitAppSessionState(state);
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
