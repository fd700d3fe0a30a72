// The clock's port on a JACK server, through libjack: a client of its own ("LoopGrid",
// port "LoopGrid Clock"), whose process callback writes each byte on the frame of the
// period it is due, the port's playback latency taken into account, so a follower hears
// the tick with the audio.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "midi/ClockOut.h"
#include "midi/ClockPort.h"
#include "midi/JackClients.h"

namespace midi {

namespace {

constexpr const char* kClientName = "LoopGrid";
constexpr size_t kMaxEventsPerPeriod = 64;

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class JackClockPort : public ClockPort {
  public:
    explicit JackClockPort(ClockShared* shared) : _shared(shared) {
        std::unique_lock lock(JackClientMutex(), std::defer_lock);
        if (!LockJackClients(lock))
            throw MidiUnavailable("JACK: another client of this process is still being opened");
        jack_status_t status{};
        _client = jack_client_open(kClientName, JackNoStartServer, &status);
        if (!_client)
            throw MidiUnavailable("JACK: server not running? (status " +
                                  std::to_string(static_cast<int>(status)) + ")");
        _port = jack_port_register(_client, ClockOut::kPortName, JACK_DEFAULT_MIDI_TYPE,
                                   JackPortIsOutput, 0);
        if (!_port) {
            jack_client_close(_client);
            throw MidiUnavailable(std::string("JACK: cannot make the port \"") +
                                  ClockOut::kPortName + "\"");
        }
        jack_set_process_callback(_client, &JackClockPort::Process, this);
        jack_on_shutdown(_client, &JackClockPort::Shutdown, this);
        if (jack_activate(_client) != 0) {
            jack_client_close(_client);
            throw MidiUnavailable("JACK: the clock's client cannot be activated");
        }
    }
    ~JackClockPort() override {
        // Called with JackClientMutex held (ClockOut's thread). The callback has stopped
        // when jack_client_close returns.
        if (_client)
            jack_client_close(_client);
    }

  private:
    static void Shutdown(void* self) {
        static_cast<JackClockPort*>(self)->_shared->lost.store(true, std::memory_order_release);
    }

    // JACK's process thread: no allocation, no lock, no I/O.
    static int Process(jack_nframes_t frames, void* self) {
        auto* p = static_cast<JackClockPort*>(self);
        void* buffer = jack_port_get_buffer(p->_port, frames);
        jack_midi_clear_buffer(buffer);
        const double rate = jack_get_sample_rate(p->_client);
        if (rate <= 0 || frames == 0)
            return 0;
        // The period's place in steady time: JACK's smoothed cycle times (its clock read
        // beside the steady clock for the offset), else the moment since the cycle began.
        double nsPerFrame = 1e9 / rate;
        const int64_t now = SteadyNowNs();
        int64_t cycleStart = 0;
        jack_nframes_t cycleFrames = 0;
        jack_time_t current = 0, next = 0;
        float periodUs = 0;
        if (jack_get_cycle_times(p->_client, &cycleFrames, &current, &next, &periodUs) == 0 &&
            next > current) {
            nsPerFrame = (next - current) * 1000.0 / frames;
            cycleStart = now - static_cast<int64_t>(jack_get_time() - current) * 1000;
        } else {
            cycleStart =
                now - static_cast<int64_t>(jack_frames_since_cycle_start(p->_client) * nsPerFrame);
        }
        jack_latency_range_t latency{};
        jack_port_get_latency_range(p->_port, JackPlaybackLatency, &latency);
        // The period's first frame is heard the port's playback latency after the cycle.
        const int64_t from = cycleStart + static_cast<int64_t>(latency.max * nsPerFrame);
        const int64_t to = from + static_cast<int64_t>(frames * nsPerFrame);
        ClockEvent events[kMaxEventsPerPeriod];
        ClockShared& shared = *p->_shared;
        size_t n = 0;
        const bool enabled = shared.enabled.load(std::memory_order_acquire);
        if (enabled)
            n = shared.schedule.Next(ReadClockAnchor(shared), from, to, events,
                                     kMaxEventsPerPeriod);
        else
            n = shared.schedule.SwitchOff(from, events, kMaxEventsPerPeriod);
        shared.quiet.store(!enabled, std::memory_order_release);
        for (size_t i = 0; i < n; ++i) {
            const double offset = std::floor((events[i].atNs - from) / nsPerFrame);
            const auto frame = static_cast<jack_nframes_t>(
                std::clamp(offset, 0.0, static_cast<double>(frames - 1)));
            jack_midi_event_write(buffer, frame, events[i].data, events[i].size);
        }
        return 0;
    }

    ClockShared* _shared;
    jack_client_t* _client = nullptr;
    jack_port_t* _port = nullptr;
};

}  // namespace

std::unique_ptr<ClockPort> MakeSystemClockPort(const std::string& api, ClockShared* shared) {
    if (api == "alsa")
        throw MidiUnavailable("clock out needs a JACK server (the ALSA sequencer has none yet)");
    if (api != "jack" && api != "auto")
        throw MidiUnavailable("unknown MIDI system \"" + api + "\" (alsa, jack or auto)");
    return std::make_unique<JackClockPort>(shared);
}

}  // namespace midi
