// render_audio_check: decodes a `loopgrid render` recording with the project's MP3
// decoder and checks that the sound is where the performance plays it. From the
// performance file (docs/render.md) it derives, in recording time (sample k is at k / rate
// s; an event at `at` is heard a frame or two later):
//   - the recording lasts exactly the performance's `seconds`;
//   - silence before the first sound, after a `stopAll` (once the loops' and one-shots'
//     stop has settled, 0.3 s) and after `"mute": true` (once the master's smooth mute has
//     settled, 0.8 s), until the next sound; silence after a `stopAll` is only asserted
//     when no `delay` was held in the ten seconds before (its echoes may ring on);
//   - a sound that starts from silence (a one-shot, the first loop, a loop after a
//     `stopAll`) sets in within [at - 0.02 s, at + 0.05 s]: within three frames, measured
//     as the first 5 ms window above -46 dBFS (the window and MP3 pre-echo may lead a
//     little);
//   - while loops play and nothing is muted, no 0.1 s window is below -46 dBFS (the kits
//     keep their mix's headroom, so a sparse loop alone, open hats, dips to about -44 dBFS
//     between its hits).
// Silence is an RMS below -50 dBFS over the whole stretch.
//
// Usage: render_audio_check --mp3 FILE --performance FILE

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codec/Mp3Decoder.h"

namespace {

constexpr double kSilentDb = -50.0;
constexpr double kSoundDb = -46.0;
constexpr double kStopSettle = 0.3;
constexpr double kMuteSettle = 0.8;
constexpr double kOnsetEarly = 0.02;
constexpr double kOnsetLate = 0.05;
constexpr double kEchoMemory = 10.0;

struct Signal {
    std::vector<float> mono;
    int rate = 0;
    size_t Index(double t) const {
        const double i = std::round(t * rate);
        return static_cast<size_t>(std::clamp(i, 0.0, static_cast<double>(mono.size())));
    }
    double Seconds() const { return static_cast<double>(mono.size()) / rate; }
    double RmsDb(double from, double to) const {
        const size_t a = Index(from), b = Index(to);
        if (b <= a)
            return -200.0;
        double sum = 0;
        for (size_t i = a; i < b; ++i)
            sum += static_cast<double>(mono[i]) * mono[i];
        const double rms = std::sqrt(sum / static_cast<double>(b - a));
        return rms > 0 ? 20.0 * std::log10(rms) : -200.0;
    }
    // Start of the first 5 ms window from `from` on whose level exceeds `db`, or -1.
    double Onset(double from, double until, double db) const {
        for (double t = std::max(0.0, from); t + 0.005 <= until; t += 0.001)
            if (RmsDb(t, t + 0.005) > db)
                return t;
        return -1;
    }
};

int g_failures = 0;

void Check(bool ok, const std::string& what, const std::string& measured) {
    std::printf("%s %-60s %s\n", ok ? "ok  " : "FAIL", what.c_str(), measured.c_str());
    if (!ok)
        ++g_failures;
}

std::string Db(double db) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f dBFS", db);
    return buf;
}

std::string Sec(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f s", t);
    return buf;
}

struct Event {
    double at = 0;
    double hold = 0;
    std::string action;
    nlohmann::json value;
};

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2)
        args[argv[i]] = argv[i + 1];
    if (!args.count("--mp3") || !args.count("--performance")) {
        std::fprintf(stderr, "usage: render_audio_check --mp3 FILE --performance FILE\n");
        return 2;
    }
    nlohmann::json perf;
    std::vector<Event> events;
    Signal x;
    try {
        perf = nlohmann::json::parse(std::ifstream(args["--performance"]));
        for (const auto& e : perf.at("events")) {
            Event ev;
            ev.at = e.at("at").get<double>();
            ev.hold = e.value("hold", 0.0);
            for (const auto& [key, value] : e.items())
                if (key != "at" && key != "hold") {
                    ev.action = key;
                    ev.value = value;
                }
            events.push_back(ev);
        }
        const codec::PcmBuffer pcm = codec::DecodeMp3File(args["--mp3"]);
        x.rate = pcm.sampleRate;
        const size_t frames = pcm.Frames();
        x.mono.resize(frames);
        for (size_t i = 0; i < frames; ++i) {
            float s = 0;
            for (int c = 0; c < pcm.channels; ++c)
                s += pcm.samples[i * pcm.channels + c] / 32768.0f;
            x.mono[i] = s / static_cast<float>(pcm.channels);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_audio_check: %s\n", e.what());
        return 2;
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.at < b.at; });
    const double seconds = perf.at("seconds").get<double>();

    // The recorder writes one 1/60 s frame of audio per frame of the performance.
    const double expected = std::ceil(seconds * 60.0 - 1e-9) / 60.0;
    Check(std::abs(x.Seconds() - expected) < 0.5 / x.rate, "recording lasts " + Sec(expected),
          Sec(x.Seconds()));

    // Walk the performance: which stretches must be silent, where sound sets in, where
    // loops must be heard.
    std::optional<double> silentFrom = 0.0;  // silence expected from here (nothing sounds)
    bool silenceSure = true;                 // no echo may still ring in that silence
    std::set<int> loops;                     // loop pads pressed on, not yet off
    std::optional<double> loopsFrom;         // loops heard from here
    bool muted = false;
    double lastDelay = -1e9;
    auto endSilence = [&](double t) {
        if (silentFrom && silenceSure && t - *silentFrom > 0.05)
            Check(x.RmsDb(*silentFrom, t - kOnsetEarly) < kSilentDb,
                  "silent from " + Sec(*silentFrom) + " to " + Sec(t),
                  Db(x.RmsDb(*silentFrom, t - kOnsetEarly)));
        silentFrom.reset();
    };
    auto endLoops = [&](double t) {
        if (!loopsFrom)
            return;
        double quietest = 0, at = 0;
        for (double w = *loopsFrom + 0.1; w + 0.1 <= t; w += 0.1) {
            const double db = x.RmsDb(w, w + 0.1);
            if (db < quietest || w == *loopsFrom + 0.1) {
                quietest = db;
                at = w;
            }
        }
        if (t - *loopsFrom > 0.2)
            Check(quietest > kSoundDb, "loops heard from " + Sec(*loopsFrom) + " to " + Sec(t),
                  "quietest 0.1 s " + Db(quietest) + " at " + Sec(at));
        loopsFrom.reset();
    };
    auto soundStarts = [&](const Event& e) {
        if (silentFrom && !muted) {
            const double onset = x.Onset(e.at - 0.1, e.at + 0.5, kSoundDb);
            Check(onset >= e.at - kOnsetEarly && onset <= e.at + kOnsetLate,
                  e.action + " at " + Sec(e.at) + " sets in at once",
                  onset < 0 ? "no onset" : "onset " + Sec(onset));
        }
        endSilence(e.at);
    };
    for (const Event& e : events) {
        if (e.action == "oneshot") {
            soundStarts(e);
        } else if (e.action == "loop") {
            const int id = e.value.get<int>();
            if (loops.erase(id)) {
                if (loops.empty())
                    endLoops(e.at);
                continue;
            }
            const bool first = loops.empty();
            loops.insert(id);
            if (first) {
                soundStarts(e);
                if (!muted)
                    loopsFrom = e.at + kOnsetLate;
            }
        } else if (e.action == "stopAll") {
            endLoops(e.at);
            loops.clear();
            if (!silentFrom) {
                silentFrom = e.at + kStopSettle;
                silenceSure = e.at - lastDelay > kEchoMemory;
            }
        } else if (e.action == "mute") {
            const bool on = e.value.get<bool>();
            if (on && !muted) {
                endLoops(e.at);
                if (!silentFrom) {
                    silentFrom = e.at + kMuteSettle;
                    silenceSure = true;
                }
            } else if (!on && muted) {
                // Unmuting ramps up: nothing is asserted about its onset.
                silentFrom.reset();
                if (!loops.empty())
                    loopsFrom = e.at + kMuteSettle;
            }
            muted = on;
        } else if (e.action == "delay") {
            lastDelay = e.at + e.hold;
        }
    }
    endLoops(seconds);
    endSilence(seconds + kOnsetEarly);

    if (g_failures) {
        std::printf("%d check(s) failed\n", g_failures);
        return 1;
    }
    std::printf("the sound is where the performance plays it\n");
    return 0;
}
