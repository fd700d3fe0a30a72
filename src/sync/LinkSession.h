#pragma once
// This app's membership of an Ableton Link session: other apps on the local network share
// one tempo and one beat timeline with it. Main thread only. Built without Link
// (LOOPGRID_LINK=OFF) it stays disabled and says so in Problem(). (The namespace is not
// the layer's name: POSIX declares a function ::sync.)

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace linksync {

class LinkSession {
  public:
    // Beats to the bar: the phase every peer's bar lines agree on.
    static constexpr double kQuantum = 4.0;

    // Whether this build has Link at all.
    static bool Available();

    // Starts disabled, with `bpm` as the tempo it proposes when it is the first peer.
    explicit LinkSession(double bpm);
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // Joining is asynchronous: peers appear within a second or so of enabling.
    void Enable(bool on);
    bool IsEnabled() const;
    // Why Link cannot find peers (built without it, no network interface that is up with
    // an IPv4 address and multicast); empty when nothing stands in its way. The session
    // still keeps a local timeline, so the app plays on either way.
    std::string Problem() const;
    size_t NumPeers() const;

    // The session's tempo, and a tempo proposed to every peer (clamped to Link's own
    // 20..999 bpm).
    double Tempo() const;
    void SetTempo(double bpm);

    // The session's beat timeline at a host time (Link's clock, microseconds): the beat,
    // and the phase within a bar of kQuantum beats (0 at every bar line).
    double BeatAtTime(int64_t hostUs) const;
    double PhaseAtTime(int64_t hostUs) const;
    // The host time of a beat.
    int64_t TimeAtBeat(double beat) const;

    // Start/stop: whether the session plays, shared with peers that sync it.
    void EnableStartStopSync(bool on);
    bool IsStartStopSyncEnabled() const;
    bool IsPlaying() const;
    void SetPlaying(bool playing, int64_t hostUs);

    // Link's clock now, and a steady-clock time (nanoseconds, what the audio drivers stamp
    // their blocks with) on Link's clock: the two are sampled together at each call.
    int64_t HostNowUs() const;
    int64_t HostTimeOfSteady(int64_t steadyNs) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace linksync
