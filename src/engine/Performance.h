#pragma once
// A timed performance for offline renders: a JSON file
// {"seconds": S, "events": [{"at": t, <one action>}, ...]} (format in docs/render.md).

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TimingOptions.h"

namespace engine {

class SoundEngineController;

class PerformanceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PerformanceEvent {
    enum class Action {
        Loop,
        Oneshot,
        StopAll,
        Delay,
        Flanger,
        Stutter,
        Tremolo,
        Distortion,
        Filter,
        Pitch,
        XY,
        ChannelVolume,
        ChannelFilter,
        MasterVolume,
        Mute,
        Tempo,
    };
    double at = 0;
    Action action = Action::Loop;
    int id = 0;                 // loop / oneshot sound id, channel, or tempo percent
    double hold = 0;            // seconds an effect or the XY touch is held
    float a = 0, b = 0, c = 0;  // action parameters (see Parse)
    bool flag = false;          // sweep / mute
    int index = 0;              // position in the file's event list
};

struct Performance {
    double seconds = 0;
    int tempoPercent = 0;                  // the tempo to start at (0: the kit's)
    std::vector<PerformanceEvent> events;  // sorted by time, stable
    // The player's timing options the file asks for (fields beside "seconds"); absent
    // fields keep the defaults.
    TimingOptions timing;
    // "quantize": where pressed loops start (engine::ToString names); unset: the default.
    std::optional<LaunchQuantum> quantum;

    // Validates everything before anything is played; errors name the event.
    static Performance Parse(const nlohmann::json& doc, int soundCount = 48, int channels = 8);
    static Performance Load(const std::string& path, int soundCount = 48, int channels = 8);
};

// A launch quantum by its name (engine::ToString); a PerformanceError naming `what` (the
// field or the flag), the name and the valid names otherwise.
LaunchQuantum ParseQuantumName(std::string_view name, const std::string& what);

// Plays a performance on an engine frame by frame: starts each event when its time has
// come and stops held effects with the id their start returned.
class PerformancePlayer {
  public:
    PerformancePlayer(const Performance& performance, SoundEngineController& engine);
    // Fires everything due at `seconds` since the performance started.
    void Advance(double seconds);
    bool Finished(double seconds) const;

  private:
    struct PendingStop {
        double at;
        PerformanceEvent::Action action;
        int fxId;
        int index;
    };
    void Start(const PerformanceEvent& e, double now);
    void Stop(const PendingStop& s);

    const Performance& _performance;
    SoundEngineController& _engine;
    size_t _next = 0;
    std::vector<PendingStop> _stops;
};

}  // namespace engine
