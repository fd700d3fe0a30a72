// smoke_audio_check: checks the audio captured during the smoke script (data/scripts/
// smoke.json) against what the script did, using the script's step timeline from the
// app's log ("script step N at T s", frame-clock time; sample k of the capture is at
// k / rate s).
//
// The first loop (Groove A, two bars) repeats exactly every two bars, so the difference
// between the mix and the mix two bars earlier ("residual") is near silent until
// something changes: an effect, the XY filter, or a new loop becoming audible. Checks:
//   1. silence before the first tap, sound within 60 ms after it;
//   2. the residual is near silent in quiet stretches, loud while the low-pass pad is
//      held and while a finger is on the XY surface;
//   3. the second loop, tapped mid-bar, leaves the residual silent until the next bar
//      starts and makes it loud from the bar's start window on.
//
// Usage: smoke_audio_check --wav FILE --log FILE --script FILE --bpm N

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CaptureCheck.h"

using namespace capturecheck;

int main(int argc, char** argv) {
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2)
        args[argv[i]] = argv[i + 1];
    for (const char* needed : {"--wav", "--log", "--script", "--bpm"})
        if (!args.count(needed)) {
            std::fprintf(stderr,
                         "usage: smoke_audio_check --wav FILE --log FILE --script FILE --bpm N\n");
            return 2;
        }

    // Step start times from the log (the last run in the file wins).
    const std::map<int, double> stepTime = StepTimes(args["--log"]);
    nlohmann::json script = nlohmann::json::parse(std::ifstream(args["--script"]));

    // The steps the checks are built on.
    auto find = [&](const char* action, const std::string& pathTail, int from = 1) {
        for (size_t i = static_cast<size_t>(from) - 1; i < script.size(); ++i)
            if (script[i].contains(action) &&
                EndsWith(script[i][action].get<std::string>(), pathTail))
                return static_cast<int>(i + 1);
        return 0;
    };
    const int firstTap = find("tap", "/Pad 0");
    const int holdDown = find("down", "/FxPad (7)");
    const int holdUp = find("up", "/FxPad (7)");
    const int xyDown = find("down", "/XY/Zone");
    const int xyUp = find("up", "/XY/Zone");
    const int secondTap = find("tap", "/Pad 7");
    for (int step : {firstTap, holdDown, holdUp, xyDown, xyUp, secondTap})
        if (step == 0 || !stepTime.count(step)) {
            std::fprintf(stderr,
                         "smoke_audio_check: a step of the script is missing from the log\n");
            return 2;
        }
    auto at = [&](int step) { return stepTime.at(step); };
    // When the last input before the second loop's tap was over.
    double lastChange = 0;
    for (int s = firstTap + 1; s < secondTap; ++s) {
        const auto& st = script[s - 1];
        bool input = st.contains("tap") || st.contains("down") || st.contains("up") ||
                     st.contains("drag") || st.contains("key");
        if (input && stepTime.count(s))
            lastChange = std::max(
                lastChange, at(s) + st.value("seconds", 0.0) * st.contains("drag") + 3.0 / 60.0);
    }

    const Signal x = MonoOfWav(args["--wav"]);
    const double bar = 4 * 60.0 / std::stod(args["--bpm"]);
    const double period = 2 * bar;
    std::printf("capture: %.2f s at %d Hz; bar %.4f s\n", x.Time(long(x.mono.size())), x.rate, bar);

    // 1. The first loop is heard at once.
    const double t1 = at(firstTap);
    Check(x.Rms(std::max(0.0, t1 - 1.0), t1) < 1e-4, "silent before the first tap (RMS)",
          x.Rms(std::max(0.0, t1 - 1.0), t1), "< 0.0001");
    double onset = -1;
    for (double t = t1 - 0.5; t < t1 + 0.5; t += 0.001)
        if (x.Rms(t, t + 0.005) > 0.003) {
            onset = t;
            break;
        }
    // (the 5 ms window that first holds sound may start up to 5 ms before the sound)
    Check(onset >= t1 - 0.006 && onset <= t1 + 0.06, "first loop heard within 60 ms of the tap (s)",
          onset - t1, "-0.006 .. 0.06");
    const double t0 = onset;  // the beat clock's start

    // 2. Quiet stretches stay periodic; the effect pad and the XY surface change the sound.
    // A loop alone cancels to about 0.01; a change of the sound leaves several times
    // more.
    const double quiet = 0.05, loud = 0.15;
    Check(x.Residual(t0 + period + 0.05, at(holdDown) - 0.02, period) < quiet,
          "loop alone repeats every two bars (residual)",
          x.Residual(t0 + period + 0.05, at(holdDown) - 0.02, period), "< 0.05");
    Check(x.Residual(at(holdDown) + 0.1, at(holdUp) - 0.02, period) > loud,
          "low-pass pad held changes the sound (residual)",
          x.Residual(at(holdDown) + 0.1, at(holdUp) - 0.02, period), "> 0.15");
    Check(x.Residual(at(xyDown) + 0.1, at(xyUp) - 0.02, period) > loud,
          "finger on the XY surface changes the sound (residual)",
          x.Residual(at(xyDown) + 0.1, at(xyUp) - 0.02, period), "> 0.15");

    // 3. The second loop starts with the next bar.
    const double t2 = at(secondTap);
    const double barStart = t0 + std::ceil((t2 - t0) / bar) * bar;
    const double phase = std::fmod(t2 - t0, bar) / bar;
    Check(phase > 0.2 && phase < 0.8, "second loop tapped mid-bar (fraction of the bar)", phase,
          "0.2 .. 0.8");
    const double cleanFrom = std::max(lastChange + period + 0.05, barStart - 1.0);
    Check(barStart - cleanFrom > 0.3, "a clean stretch before the next bar (s)",
          barStart - cleanFrom, "> 0.3");
    Check(x.Residual(cleanFrom, barStart - 0.02, period) < quiet,
          "second loop not heard before the next bar (residual)",
          x.Residual(cleanFrom, barStart - 0.02, period), "< 0.05");
    double start = -1;
    // The loop (a hi-hat on every sixteenth) is made audible within the bar's first
    // 200 ms, at the first frame that sees the bar.
    for (double t = barStart - 0.1; t < barStart + 0.5; t += 0.005)
        if (x.Residual(t, t + 0.02, period) > 0.1) {
            start = t;
            break;
        }
    Check(start >= barStart - 0.02 && start <= barStart + 0.22,
          "second loop heard from the bar's start window (s after the bar)", start - barStart,
          "-0.02 .. 0.22");
    Check(x.Residual(barStart + 0.25, barStart + 0.6, period) > loud,
          "second loop keeps playing (residual)",
          x.Residual(barStart + 0.25, barStart + 0.6, period), "> 0.15");

    return Report();
}
