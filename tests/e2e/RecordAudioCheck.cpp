// record_audio_check: checks the run of data/scripts/record.json against what the app did:
// the captured output (--capture-audio), the app's log (the script's step timeline,
// "script step N at T s" in frame-clock time, and the share request), the script and the
// records directory afterwards.
//
// The script records about 20 s of loops and hits, saves the take, plays it back to its
// end, plays it again and drags the slider to the middle, shares and deletes it. The
// take's file is gone by the time this runs, so what plays back is compared with what was
// recorded inside the capture: the capture holds the master mix while the take was
// recorded and, later, the take decoded by the app's MP3 decoder and played by its clip
// player. Checks and measurements:
//   1. silence once the recording stops (every loop and hit stopped, their tails gone)
//      until the dialog names the take, and the time from the stop to the naming state;
//   2. the first playback is the recording: a stretch of it is found in the recorded part
//      of the capture (normalised cross-correlation, coarse on 10 ms envelopes, then sample
//      by sample), the lag between the two, and the correlation over the whole take;
//   3. the take's length (from the start to the end of the complete first playback)
//      against the timer's last display before the stop;
//   4. the second playback starts at the top and the drag moves it to the middle;
//   5. the share request names the record's file, the list's subject and text;
//   6. the record's file (and its waveform cache) is gone.
//
// Usage: record_audio_check --wav FILE --log FILE --script FILE --scene MainScene.json
//                           --records DIR --name RECORD [--share-args FILE]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CaptureCheck.h"

using namespace capturecheck;

namespace {

void Measure(const std::string& what, double value, const char* unit) {
    std::printf("     %-62s %10.5f  %s\n", what.c_str(), value, unit);
}

// Normalised cross-correlation of x[a ..] and x[b ..] over n samples.
double Ncc(const std::vector<float>& x, long a, long b, long n) {
    return capturecheck::Ncc(x, a, x, b, n);
}

struct Match {
    long at = -1;          // sample where the template's content lies in the search range
    double ncc = -2;       // normalised correlation there
    double runnerUp = -2;  // the best correlation of another candidate (not within 20 ms)
};

// Where the n samples at `from` reappear in [lo, hi): candidates from the 10 ms envelopes
// (Pearson correlation), each refined sample by sample within +-15 ms.
Match Find(const Signal& s, long from, long n, long lo, long hi) {
    const long block = s.rate / 100;
    auto envelope = [&](long start, long count) {
        std::vector<double> e(static_cast<size_t>(count / block));
        for (size_t k = 0; k < e.size(); ++k) {
            double sum = 0;
            for (long i = 0; i < block; ++i) {
                float v = s.mono[start + long(k) * block + i];
                sum += double(v) * v;
            }
            e[k] = std::sqrt(sum / block);
        }
        return e;
    };
    hi = std::min(hi, long(s.mono.size()) - n);
    lo = std::max(lo, 0L);
    if (hi <= lo)
        return {};
    std::vector<double> t = envelope(from, n);
    std::vector<double> w = envelope(lo, hi - lo + n);
    double tMean = 0;
    for (double v : t)
        tMean += v;
    tMean /= double(t.size());
    std::vector<std::pair<double, long>> coarse;
    for (size_t k = 0; k + t.size() <= w.size(); ++k) {
        double wMean = 0;
        for (size_t j = 0; j < t.size(); ++j)
            wMean += w[k + j];
        wMean /= double(t.size());
        double ab = 0, aa = 0, bb = 0;
        for (size_t j = 0; j < t.size(); ++j) {
            double p = t[j] - tMean, q = w[k + j] - wMean;
            ab += p * q;
            aa += p * p;
            bb += q * q;
        }
        coarse.emplace_back(aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0, lo + long(k) * block);
    }
    std::sort(coarse.begin(), coarse.end(), [](auto& a, auto& b) { return a.first > b.first; });
    // The best few candidates at least 50 ms apart, each refined at full rate.
    std::vector<long> picked;
    for (const auto& [score, at] : coarse) {
        (void)score;
        if (std::none_of(picked.begin(), picked.end(),
                         [&](long p) { return std::labs(p - at) < s.rate / 20; }))
            picked.push_back(at);
        if (picked.size() == 6)
            break;
    }
    const long fine = n;
    const long reach = s.rate * 15 / 1000;
    std::vector<std::pair<double, long>> refined;
    for (long c : picked) {
        double best = -2;
        long bestAt = c;
        for (long d = -reach; d <= reach; ++d) {
            double v = Ncc(s.mono, from, c + d, fine);
            if (v > best) {
                best = v;
                bestAt = c + d;
            }
        }
        refined.emplace_back(best, bestAt);
    }
    std::sort(refined.begin(), refined.end(), [](auto& a, auto& b) { return a.first > b.first; });
    Match m;
    m.at = refined[0].second;
    m.ncc = refined[0].first;
    for (size_t i = 1; i < refined.size(); ++i)
        if (std::labs(refined[i].second - m.at) > s.rate / 50) {
            m.runnerUp = refined[i].first;
            break;
        }
    return m;
}

// "mm:ss:hh" of the record button's timer in seconds.
double TimerSeconds(const std::string& text) {
    int m = 0, s = 0, h = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d", &m, &s, &h) != 3)
        return -1;
    return m * 60 + s + h / 100.0;
}

// A string field of the first component of `type` in a scene file (walked without
// recursion).
std::string SceneField(const nlohmann::json& root, const std::string& type,
                       const std::string& field) {
    std::vector<const nlohmann::json*> todo{&root};
    while (!todo.empty()) {
        const nlohmann::json* o = todo.back();
        todo.pop_back();
        if (!o->is_object())
            continue;
        if (auto components = o->find("components"); components != o->end())
            for (const auto& c : *components)
                if (c.value("type", "") == type && c.contains("fields") &&
                    c["fields"].contains(field))
                    return c["fields"][field].get<std::string>();
        if (auto children = o->find("children"); children != o->end())
            for (const auto& child : *children)
                todo.push_back(&child);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2)
        args[argv[i]] = argv[i + 1];
    for (const char* needed : {"--wav", "--log", "--script", "--scene", "--records", "--name"})
        if (!args.count(needed)) {
            std::fprintf(stderr,
                         "usage: record_audio_check --wav FILE --log FILE --script FILE "
                         "--scene FILE --records DIR --name RECORD\n");
            return 2;
        }

    // The step timeline and the share request from the log (the last run in the file).
    std::vector<std::string> shares;
    const std::map<int, double> stepTime = StepTimes(
        args["--log"],
        [&](const std::string& line) {
            size_t s = line.find("Share: ");
            if (s != std::string::npos)
                shares.push_back(line.substr(s));
        },
        [&] { shares.clear(); });
    const nlohmann::json script = nlohmann::json::parse(std::ifstream(args["--script"]));
    auto steps = [&](const char* action, const std::string& tail) {
        std::vector<int> found;
        for (size_t i = 0; i < script.size(); ++i)
            if (script[i].contains(action) && EndsWith(script[i][action].get<std::string>(), tail))
                found.push_back(static_cast<int>(i + 1));
        return found;
    };
    const std::vector<int> rec = steps("tap", "/RecordSlot/RecordButton");
    const std::vector<int> play = steps("tap", "/Row 0/Content/Player/PlayPause");
    const std::vector<int> drag = steps("drag", "/Row 0/Content/Player/Track");
    const std::vector<int> naming = steps("waitFor", "/RecordSaveDialog/Panel/StateDialog");
    const std::vector<int> timer = steps("expectText", "/RecordSlot/Timer");
    if (rec.size() < 2 || play.size() < 3 || drag.empty() || naming.empty()) {
        std::fprintf(stderr, "record_audio_check: the script lacks a step this check needs\n");
        return 2;
    }
    for (int step : {rec[0], rec[1], play[0], play[1], play[2], drag[0], naming[0] + 1})
        if (!stepTime.count(step)) {
            std::fprintf(stderr, "record_audio_check: step %d is missing from the log\n", step);
            return 2;
        }
    auto at = [&](int step) { return stepTime.at(step); };
    std::string lastDisplay;
    for (int step : timer)
        if (step < rec[1])
            lastDisplay = script[step - 1]["value"].get<std::string>();

    const Signal x = MonoOfWav(args["--wav"]);
    std::printf("capture: %.2f s at %d Hz\n", x.Time(long(x.mono.size())), x.rate);

    // 1. Stopped: nothing sounds while the dialog waits for the file (after the tails of
    // the last hits, which die away within about 0.3 s).
    const double stop = at(rec[1]);
    const double named = at(naming[0] + 1);  // the step after the wait: the frame it ended
    Check(x.Rms(stop + 0.4, named) < 1e-4, "silent from the stop until the dialog names (RMS)",
          x.Rms(stop + 0.4, named), "< 0.0001");
    Check(named - stop >= 1.5 && named - stop < 10, "stop to the naming state (virtual s)",
          named - stop, "1.5 .. 10");

    // 2. The first playback is the recording.
    const double play1 = at(play[0]), play2 = at(play[1]);
    Check(x.Rms(play1 - 1.0, play1) < 1e-4, "silent before the first play (RMS)",
          x.Rms(play1 - 1.0, play1), "< 0.0001");
    const float lsb = 1.5f / 32768.0f;
    long p1 = -1, e1 = -1;
    for (long i = x.Index(play1); i < x.Index(play2); ++i)
        if (std::fabs(x.mono[i]) > lsb) {
            if (p1 < 0)
                p1 = i;
            e1 = i + 1;
        }
    if (p1 < 0) {
        Check(false, "the first play is heard", 0, "sound after the tap");
        return 1;
    }
    Measure("first playback starts after its tap", x.Time(p1) - play1, "s");
    const long window = 4 * x.rate;
    const long templ = p1 + 2 * x.rate;
    Match m = Find(x, templ, window, x.Index(at(rec[0])), x.Index(stop + 0.2));
    const long lag = templ - m.at;
    Check(m.ncc > 0.98, "a stretch of the playback is found in the recording (NCC)", m.ncc,
          "> 0.98");
    // (the loops repeat every two bars, so the next best match is a loop period away and
    // differs only by the hits and the layers that changed)
    Check(m.ncc - m.runnerUp > 0.02, "and clearly better than anywhere else (best - runner-up)",
          m.ncc - m.runnerUp, "> 0.02");
    const long length = e1 - p1;
    const double whole =
        Ncc(x.mono, p1 + x.rate / 50, p1 - lag + x.rate / 50, length - x.rate / 25);
    Check(whole > 0.98, "the whole playback against the whole recording (NCC)", whole, "> 0.98");
    Measure("lag of the playback behind the recording", x.Time(lag), "s");
    Measure("recording began after the tutorial's tap",
            x.Time(p1 - lag) - at(steps("tap", "/FirstRecordTutorPanel").at(0)), "s");

    // 3. The take's length against the timer.
    const double seconds = x.Time(length);
    const double shown = TimerSeconds(lastDisplay);
    Measure("take length (decoded, played to its end)", seconds, "s");
    Measure("recorded span in the capture (start to the stop tap)", stop - x.Time(p1 - lag), "s");
    Check(std::fabs(seconds - shown) < 0.1,
          "take length against the timer's last display " + lastDisplay + " (s)", seconds - shown,
          "-0.1 .. 0.1");

    // 4. The second play starts at the top; the drag moves it to the middle.
    const long second = x.Index(play2 + 0.5);
    Match top = Find(x, second, x.rate, p1 - lag, p1 - lag + length);
    Check(top.ncc > 0.98 && std::fabs(x.Time(top.at - (p1 - lag)) - 0.5) < 0.25,
          "second play from the top (take offset, s)", x.Time(top.at - (p1 - lag)), "0.25 .. 0.75");
    const double dragEnd = at(drag[0]) + script[drag[0] - 1].value("seconds", 0.3) + 2.0 / 60;
    Match scrub = Find(x, x.Index(dragEnd + 0.3), x.rate, p1 - lag, p1 - lag + length);
    const double offset = x.Time(scrub.at - (p1 - lag)) - 0.3;
    Check(scrub.ncc > 0.98, "after the drag the playback is the take (NCC)", scrub.ncc, "> 0.98");
    Check(offset > 0.4 * seconds && offset < 0.6 * seconds,
          "the drag to the middle moved playback to (take offset, s)", offset,
          "0.4 .. 0.6 of the take");

    // 5. The share request: logged in full when headless; in a window, what the mail tool
    // was started with (--share-args: the file a stand-in tool wrote its arguments to).
    const nlohmann::json scene = nlohmann::json::parse(std::ifstream(args["--scene"]));
    const std::string subject = SceneField(scene, "RecordsListController", "SharingSubject");
    const std::string text = SceneField(scene, "RecordsListController", "SharingMessage");
    const std::string file =
        (std::filesystem::absolute(args["--records"]) / (args["--name"] + ".mp3"))
            .lexically_normal()
            .string();
    if (!args.count("--share-args")) {
        const std::string expected = "Share: " + file + " (headless, not launched), subject " +
                                     nlohmann::json(subject).dump() + ", text " +
                                     nlohmann::json(text).dump();
        const bool shared = shares.size() == 1 && shares[0] == expected;
        Check(shared, "one share request with the file, subject and text (logged)",
              double(shares.size()), "1");
        if (!shared)
            std::printf("     expected: %s\n     logged:   %s\n", expected.c_str(),
                        shares.empty() ? "(none)" : shares.back().c_str());
    } else {
        std::vector<std::string> argv;
        std::ifstream in(args["--share-args"]);
        for (std::string line; std::getline(in, line);)
            argv.push_back(line);
        const std::vector<std::string> expected = {"--subject", subject,    "--body",
                                                   text,        "--attach", file};
        Check(argv == expected && shares.size() == 1,
              "one share handed to the mail tool with the file, subject and text",
              double(argv.size()), "6 arguments");
        for (const std::string& a : argv)
            std::printf("     argument: %s\n", a.c_str());
    }

    // 6. Deleted.
    const bool gone = !std::filesystem::exists(file) &&
                      !std::filesystem::exists(std::filesystem::path(args["--records"]) /
                                               (args["--name"] + ".peaks"));
    Check(gone, "the record's file and its waveform cache are gone", gone ? 1 : 0, "1");

    return Report();
}
