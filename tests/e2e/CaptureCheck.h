#pragma once
// Shared by the checkers of captured audio (smoke_audio_check, record_audio_check): the
// capture as a mono signal with time-indexed measures, the script's step timeline from
// the app's log, and the ok/FAIL report lines.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "codec/WavFile.h"

namespace capturecheck {

struct Signal {
    std::vector<float> mono;
    int rate = 0;
    long Index(double t) const {
        return std::clamp(std::lround(t * rate), 0L, static_cast<long>(mono.size()));
    }
    double Time(long i) const { return double(i) / rate; }
    double Rms(double from, double to) const {
        long a = Index(from), b = Index(to);
        if (b <= a)
            return 0;
        double sum = 0;
        for (long i = a; i < b; ++i)
            sum += double(mono[i]) * mono[i];
        return std::sqrt(sum / double(b - a));
    }
    // RMS of x(t) - x(t - lag) over the window, relative to the RMS of x there; -1 when the
    // window reaches before the start.
    double Residual(double from, double to, double lag) const {
        long a = Index(from), b = Index(to), d = std::lround(lag * rate);
        if (b <= a || a < d)
            return -1;
        double diff = 0, sig = 0;
        for (long i = a; i < b; ++i) {
            double r = double(mono[i]) - mono[i - d];
            diff += r * r;
            sig += double(mono[i]) * mono[i];
        }
        return sig > 0 ? std::sqrt(diff / sig) : 0;
    }
};

// The captured WAV file, its channels averaged.
inline Signal MonoOfWav(const std::string& path) {
    codec::PcmBuffer pcm = codec::ReadWavFile(path);
    Signal x;
    x.rate = pcm.sampleRate;
    x.mono.resize(pcm.Frames());
    for (size_t i = 0; i < pcm.Frames(); ++i) {
        float sum = 0;
        for (int c = 0; c < pcm.channels; ++c)
            sum += pcm.samples[i * pcm.channels + c] / 32768.0f;
        x.mono[i] = sum / float(pcm.channels);
    }
    return x;
}

// The start time of every script step ("script step N at T s", frame-clock seconds) of the
// last run in the log; onLine sees every line of that run.
inline std::map<int, double> StepTimes(const std::string& logPath,
                                       const std::function<void(const std::string&)>& onLine = {},
                                       const std::function<void()>& onNewRun = {}) {
    std::map<int, double> stepTime;
    std::ifstream log(logPath);
    std::string line;
    const std::string marker = "script step ";
    while (std::getline(log, line)) {
        size_t p = line.find(marker);
        if (p != std::string::npos) {
            int step = 0;
            double t = 0;
            if (std::sscanf(line.c_str() + p + marker.size(), "%d at %lf s", &step, &t) == 2) {
                if (step == 1) {
                    stepTime.clear();
                    if (onNewRun)
                        onNewRun();
                }
                stepTime[step] = t;
            }
        }
        if (onLine)
            onLine(line);
    }
    return stepTime;
}

// Normalised correlation of a[ia ..] and b[ib ..] over n samples.
inline double Ncc(const std::vector<float>& a, long ia, const std::vector<float>& b, long ib,
                  long n) {
    if (ia < 0 || ib < 0 || n <= 0 || ia + n > long(a.size()) || ib + n > long(b.size()))
        return -2;
    double ab = 0, aa = 0, bb = 0;
    for (long i = 0; i < n; ++i) {
        ab += double(a[ia + i]) * b[ib + i];
        aa += double(a[ia + i]) * a[ia + i];
        bb += double(b[ib + i]) * b[ib + i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

inline int& Failures() {
    static int failures = 0;
    return failures;
}

inline void Check(bool ok, const std::string& what, double value, const std::string& limit) {
    std::printf("%s %-62s %10.5f  (%s)\n", ok ? "ok  " : "FAIL", what.c_str(), value,
                limit.c_str());
    if (!ok)
        ++Failures();
}

inline bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The process's exit code: 1 after a failed check.
inline int Report() {
    if (Failures())
        std::printf("%d check(s) failed\n", Failures());
    return Failures() ? 1 : 0;
}

}  // namespace capturecheck
