/*
 * Plans an import from file names and lengths alone, without touching audio. PlanKit takes a hint,
 * a label and a group from each name, settles the tempo, gives each sound a role and then fills
 * the pads. That order matters: roles are judged in bars, so the tempo must be known first, and
 * only sounds that were not refused get pads. WholeBars both scores tempos in EstimateTempo and
 * accepts loops in PlanKit, so the two use the same tolerance. Refusals are returned as text in
 * the plan, not thrown.
 */
#include "kits/KitPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace kits {

namespace {

bool IsAlnum(unsigned char c) {
    return std::isalnum(c) != 0;
}

std::vector<std::string> Words(std::string_view stem) {
    std::vector<std::string> words;
    std::string word;
    for (unsigned char c : stem) {
        if (IsAlnum(c)) {
            word += static_cast<char>(c);
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsLoopWord(const std::string& w) {
    return w == "loop" || w == "loops";
}

// Index of the words that make a one-shot mark, and how many they are (0 for none).
size_t OneshotWordsAt(const std::vector<std::string>& lower, size_t i) {
    if (lower[i] == "oneshot" || lower[i] == "shot")
        return 1;
    // "one" counts only with "shot" right after it, so "one_kick" has no mark and keeps both words
    // in its label.
    if (lower[i] == "one" && i + 1 < lower.size() && lower[i + 1] == "shot")
        return 2;
    return 0;
}

// Cuts at the last dot, so "kick.v2.wav" gives "kick.v2". A name whose last dot is its first
// character stays whole instead of becoming empty.
std::string Stem(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", s);
    return buf;
}

std::string Bars(double bars) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f bars", bars);
    return buf;
}

}  // namespace

NameHint HintOfName(std::string_view stem) {
    std::vector<std::string> lower = Words(stem);
    for (auto& w : lower)
        w = Lower(w);
    // The first mark in the name decides: "shot loop" is a one-shot, "loop shot" a loop.
    for (size_t i = 0; i < lower.size(); ++i) {
        if (IsLoopWord(lower[i]))
            return NameHint::Loop;
        if (OneshotWordsAt(lower, i) > 0)
            return NameHint::Oneshot;
    }
    return NameHint::None;
}

std::string PadLabelOf(std::string_view stem) {
    const std::vector<std::string> words = Words(stem);
    std::vector<std::string> lower = words;
    for (auto& w : lower)
        w = Lower(w);
    std::string label;
    for (size_t i = 0; i < words.size(); ++i) {
        if (IsLoopWord(lower[i]))
            continue;
        if (const size_t n = OneshotWordsAt(lower, i)) {
            // The for loop's own ++i skips one word, so a two-word mark needs just one more step
            // here.
            i += n - 1;
            continue;
        }
        if (!label.empty())
            label += ' ';
        label += words[i];
    }
    // A name made of marks alone, such as "loop", would leave the label empty, so its first word
    // is kept.
    if (label.empty() && !words.empty())
        label = words[0];
    if (label.size() > 12)
        label.resize(12);
    // The cut can land right after a space: "Percussions Top" becomes "Percussions " and then
    // "Percussions".
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    return label;
}

std::string GroupOf(std::string_view stem) {
    const std::vector<std::string> words = Words(stem);
    if (words.empty())
        return "";
    std::string g = Lower(words[0]);
    // At least one character stays, so "808" gives "8" and not an empty group.
    while (g.size() > 1 && std::isdigit(static_cast<unsigned char>(g.back())))
        g.pop_back();
    return g;
}

// At 120 BPM a bar is 240 * 44100 / 120 = 88200 frames; at 130 it is 81415.38, rounded to 81415.
size_t BarFrames(int bpm) {
    return static_cast<size_t>(std::llround(4.0 * 60.0 * kKitRate / bpm));
}

// Rounds to the nearest bar count, then checks how far off that is. At 120 BPM (2 s a bar) 4.05 s
// rounds to 2 bars and is off by 0.05 / 4 = 1.25 %, so the result is 2; 4.1 s is off by 2.5 % and
// gives 0. `error` is also set when the length is too far off, but stays untouched when the count
// is outside 1 .. kMaxBars.
int WholeBars(double seconds, int bpm, double* error) {
    const double bar = static_cast<double>(BarFrames(bpm)) / kKitRate;
    const double n = std::round(seconds / bar);
    if (n < 1 || n > kMaxBars)
        return 0;
    const double err = std::fabs(seconds - n * bar) / (n * bar);
    if (error)
        *error = err;
    return err <= kLoopTolerance ? static_cast<int>(n) : 0;
}

// Scores each whole tempo by how many lengths fit and by their summed error, then picks in two
// passes, because the smallest error has to be known before near-equal tempos can be compared. A
// single length of 4 s fits 60, 120 and 180 BPM exactly (1, 2 and 3 bars), and 120 is returned.
TempoEstimate EstimateTempo(const std::vector<double>& seconds) {
    TempoEstimate best;
    best.voters = static_cast<int>(seconds.size());
    if (seconds.empty())
        return best;
    struct Candidate {
        int bpm = 0, fitting = 0;
        double error = 0;
    };
    std::vector<Candidate> all;
    int maxFitting = 0;
    for (int bpm = kMinBpm; bpm <= kMaxBpm; ++bpm) {
        Candidate c{bpm, 0, 0};
        for (double s : seconds) {
            double e = 0;
            if (WholeBars(s, bpm, &e) > 0) {
                ++c.fitting;
                c.error += e;
            }
        }
        maxFitting = std::max(maxFitting, c.fitting);
        all.push_back(c);
    }
    // When nothing fits, the tempo stays at its default of 120, and `fitting` 0 tells the caller
    // so.
    if (maxFitting == 0)
        return best;
    double minError = 1e9;
    for (const auto& c : all)
        if (c.fitting == maxFitting)
            minError = std::min(minError, c.error);
    // The margin grows with the number of fitting lengths, as the errors are sums: four of them
    // allow 0.002 above the smallest.
    const double tie = 0.0005 * maxFitting;
    bool found = false;
    for (const auto& c : all) {
        if (c.fitting != maxFitting || c.error > minError + tie)
            continue;
        // Tempos come in rising order and the comparison is strict, so of 110 and 130 the first,
        // 110, stays.
        if (!found || std::abs(c.bpm - 120) < std::abs(best.bpm - 120)) {
            best.bpm = c.bpm;
            found = true;
        }
    }
    best.fitting = maxFitting;
    return best;
}

KitLayout PlanKit(const std::vector<PlanInput>& inputs, int bpm) {
    KitLayout kit;
    kit.sounds.resize(inputs.size());
    std::vector<NameHint> hints(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string stem = Stem(inputs[i].fileName);
        hints[i] = HintOfName(stem);
        kit.sounds[i].label = PadLabelOf(stem);
        kit.sounds[i].group = GroupOf(stem);
    }

    // Who votes for the tempo: named loops and sounds too long to be a one-shot by
    // length; when there are none, every sound long enough to be a bar.
    std::vector<double> voters, fallback;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const double s = inputs[i].seconds;
        if (hints[i] == NameHint::Oneshot || s < kMinLoopSeconds)
            continue;
        if (hints[i] == NameHint::Loop || s > kMaxUnnamedOneshotSeconds)
            voters.push_back(s);
        fallback.push_back(s);
    }
    // The estimate is made even when a tempo was given, so the layout holds both.
    kit.estimate = EstimateTempo(voters.empty() ? fallback : voters);
    kit.estimated = bpm == 0;
    kit.bpm = bpm == 0 ? kit.estimate.bpm : bpm;

    const std::string at = " at " + std::to_string(kit.bpm) + " BPM";
    const double bar = static_cast<double>(BarFrames(kit.bpm)) / kKitRate;
    for (size_t i = 0; i < inputs.size(); ++i) {
        // The role starts as Refused, so the branches that refuse a sound set just the reason.
        PlannedSound& p = kit.sounds[i];
        const double s = inputs[i].seconds;
        const std::string& name = inputs[i].fileName;
        const std::string off = Seconds(s) + " is " + Bars(s / bar) + at;
        if (hints[i] == NameHint::Oneshot || (hints[i] == NameHint::None && s < kMinLoopSeconds)) {
            if (s > kMaxOneshotSeconds) {
                p.reason = name + ": a one-shot lasts at most 30 s, this one " + Seconds(s);
                continue;
            }
            p.role = Role::Oneshot;
            continue;
        }
        // This has to come before WholeBars, which would take 1.18 s as one bar at 200 BPM (1.7 %
        // short).
        if (hints[i] == NameHint::Loop && s < kMinLoopSeconds) {
            p.reason = name + ": named a loop, but " + Seconds(s) +
                       " is shorter than a bar at 200 BPM (1.2 s)";
            continue;
        }
        // A sound without a hint becomes a loop whenever it fits. At 120 BPM 2 s is one bar; 2.5 s
        // is 1.25 bars and falls through to a one-shot with a notice; 5 s is 2.5 bars and is
        // refused.
        if (const int n = WholeBars(s, kit.bpm)) {
            p.role = Role::Loop;
            p.bars = n;
            continue;
        }
        if (hints[i] == NameHint::Loop) {
            p.reason = name + ": named a loop, but " + off +
                       ", more than 2 % from whole bars (give the tempo with --bpm, or trim it)";
        } else if (s <= kMaxUnnamedOneshotSeconds) {
            p.role = Role::Oneshot;
            p.notice = name + ": " + off + ", not whole bars: imported as a one-shot";
        } else {
            p.reason = name + ": " + off +
                       ", more than 2 % from whole bars, and too long for a one-shot (at most 4 s "
                       "unless its name says \"oneshot\"); give the tempo with --bpm, or trim it";
        }
    }

    // Loops first: each group (first word of the name) starts a mixer channel of its own
    // and fills it, six pads a channel; when the groups need more than the eight channels,
    // loops follow one another with no gaps. One-shots take the free pads in order.
    kit.pads.assign(kPads, -1);
    std::vector<int> loops, oneshots;
    for (size_t i = 0; i < kit.sounds.size(); ++i) {
        if (kit.sounds[i].role == Role::Loop)
            loops.push_back(static_cast<int>(i));
        else if (kit.sounds[i].role == Role::Oneshot)
            oneshots.push_back(static_cast<int>(i));
    }
    // The pads are still all -1 here. The placing below relies on this limit to stay inside them.
    if (loops.size() + oneshots.size() > kPads)
        return kit;
    // The map sorts its keys, so the order in which the groups first appear is kept separately.
    std::vector<std::string> groupOrder;
    std::map<std::string, std::vector<int>> groups;
    for (int i : loops) {
        auto& g = groups[kit.sounds[i].group];
        if (g.empty())
            groupOrder.push_back(kit.sounds[i].group);
        g.push_back(i);
    }
    size_t channels = 0;
    // Rounds up to whole channels: seven loops need (7 + 5) / 6 = 2.
    for (const auto& g : groupOrder)
        channels += (groups[g].size() + kPadsPerChannel - 1) / kPadsPerChannel;
    // The gaps a group leaves in its last channel are free pads too, so the one-shots
    // always fit once the loops do.
    const bool byGroup = channels <= kPads / kPadsPerChannel;
    size_t pad = 0;
    if (byGroup) {
        for (const auto& g : groupOrder) {
            size_t k = 0;
            for (int i : groups[g]) {
                kit.pads[pad + k] = i;
                ++k;
            }
            // Steps to the first pad of the next unused channel: seven loops move it by 12 and
            // leave five pads free.
            pad += (k + kPadsPerChannel - 1) / kPadsPerChannel * kPadsPerChannel;
        }
    } else {
        for (int i : loops)
            kit.pads[pad++] = i;
    }
    size_t free = 0;
    for (int i : oneshots) {
        // The search needs no bound: with at most 48 sounds in all, a pad is still free for each
        // one-shot.
        while (kit.pads[free] != -1)
            ++free;
        kit.pads[free] = i;
    }
    return kit;
}

}  // namespace kits
