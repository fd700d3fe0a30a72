// soak_check: checks a soak recording against what the app logged and captured.
//   1. the recorder's counts ("Record finished: ..."): the blocks the tap saw while
//      recording, the blocks handed to the encoder and (in frames) what the writer wrote
//      are equal;
//   2. the MP3, decoded by an independent decoder (ffmpeg, into --decoded), lasts the
//      recorded frames within one MP3 frame (1152 samples);
//   3. it is the audio captured at the output (--capture-audio): found in the capture by
//      10 ms envelopes, aligned sample by sample, then correlated over the whole take;
//   4. the output's figures ("audio: ... blocks mixed, worst block ... ms, ... underruns")
//      are reported.
// Usage: soak_check --log FILE --decoded WAV --capture WAV [--min-correlation 0.95]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../e2e/CaptureCheck.h"

using namespace capturecheck;

namespace {

std::vector<double> Envelope(const std::vector<float>& x, long block) {
    std::vector<double> e(x.size() / static_cast<size_t>(block));
    for (size_t k = 0; k < e.size(); ++k) {
        double sum = 0;
        for (long i = 0; i < block; ++i) {
            const float v = x[k * static_cast<size_t>(block) + static_cast<size_t>(i)];
            sum += double(v) * v;
        }
        e[k] = std::sqrt(sum / double(block));
    }
    return e;
}

double Pearson(const std::vector<double>& a, size_t ia, const std::vector<double>& b, size_t ib,
               size_t n) {
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) {
        ma += a[ia + i];
        mb += b[ib + i];
    }
    ma /= double(n);
    mb /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = a[ia + i] - ma, y = b[ib + i] - mb;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string logPath, decodedPath, capturePath;
    double minCorrelation = 0.95;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--log")
            logPath = argv[i + 1];
        else if (a == "--decoded")
            decodedPath = argv[i + 1];
        else if (a == "--capture")
            capturePath = argv[i + 1];
        else if (a == "--min-correlation")
            minCorrelation = std::atof(argv[i + 1]);
    }
    if (logPath.empty() || decodedPath.empty() || capturePath.empty()) {
        std::fprintf(stderr, "usage: soak_check --log FILE --decoded WAV --capture WAV\n");
        return 2;
    }
    // 1. The counts. The log is the app's own (lines of bounded length, our format).
    std::ifstream log(logPath);
    double blocks = -1, framesMixed = -1, handed = -1, framesHanded = -1, written = -1;
    double outputBlocks = -1, worstMs = -1, underruns = -1, bufferFrames = -1;
    for (std::string line; std::getline(log, line);) {
        if (size_t p = line.find("Record finished: "); p != std::string::npos) {
            unsigned long long v[5] = {};
            if (std::sscanf(line.c_str() + p,
                            "Record finished: %llu blocks (%llu frames) mixed, %llu blocks "
                            "(%llu frames) handed to the encoder, %llu frames written",
                            &v[0], &v[1], &v[2], &v[3], &v[4]) == 5) {
                blocks = double(v[0]);
                framesMixed = double(v[1]);
                handed = double(v[2]);
                framesHanded = double(v[3]);
                written = double(v[4]);
            }
        } else if (size_t q = line.find("audio: "); q != std::string::npos) {
            unsigned long long b = 0, u = 0, f = 0;
            double w = 0;
            if (std::sscanf(line.c_str() + q,
                            "audio: %llu blocks mixed, worst block %lf ms, %llu underruns at %llu",
                            &b, &w, &u, &f) == 4) {
                outputBlocks = double(b);
                worstMs = w;
                underruns = double(u);
                bufferFrames = double(f);
            }
        }
    }
    Check(blocks > 0, "blocks mixed while recording", blocks, "> 0");
    Check(handed == blocks, "blocks handed to the encoder", handed, "= blocks mixed");
    Check(framesHanded == framesMixed, "frames handed to the encoder", framesHanded,
          "= frames mixed " + std::to_string(long(framesMixed)));
    Check(written == framesMixed, "frames written by the encoder", written, "= frames mixed");
    Check(outputBlocks > 0, "output blocks mixed in the run", outputBlocks, "> 0");
    std::printf("     %-62s %10.3f  ms\n", "worst block time", worstMs);
    std::printf("     %-62s %10.0f\n", "missed deadlines (underruns)", underruns);
    std::printf("     %-62s %10.0f  frames\n", "buffer", bufferFrames);

    // 2. The length.
    const Signal take = MonoOfWav(decodedPath);
    const Signal capture = MonoOfWav(capturePath);
    const double frames = double(take.mono.size());
    Check(std::fabs(frames - framesMixed) <= 1152, "decoded length (samples per channel)", frames,
          "recorded " + std::to_string(long(framesMixed)) + " +- 1152");
    Check(take.rate == capture.rate, "decoded sample rate", take.rate, "= the capture's");

    // 3. Where the take lies in the capture. It lies wholly inside it, so only offsets from 0
    // to the capture's length less the take's can be right; among those, the whole take's
    // loudness envelope decides (a short stretch would not: loops repeat every bar, and a
    // stretch of a loop matches at each repetition). Then a 4 s stretch from 30 s in (or the
    // middle) places it to the sample.
    const long rate = take.rate;
    const long block = rate / 100;
    const long from = std::min<long>(30 * rate, long(take.mono.size()) / 2);
    const long n = std::min<long>(4 * rate, long(take.mono.size()) - from);
    const auto envTake = Envelope(take.mono, block);
    const auto envCapture = Envelope(capture.mono, block);
    long best = -1;
    double bestR = -2;
    // One block of slack at the end: the envelopes round both lengths down to whole blocks.
    for (size_t k = 0; !envTake.empty() && k + envTake.size() <= envCapture.size() + 1; ++k) {
        const size_t len = std::min(envTake.size(), envCapture.size() - k);
        const double r = Pearson(envTake, 0, envCapture, k, len);
        if (r > bestR) {
            bestR = r;
            best = long(k) * block + from;
        }
    }
    long at = -1;
    double fine = -2;
    for (long d = -3 * block / 2; best >= 0 && d <= 3 * block / 2; ++d) {
        const double r = Ncc(take.mono, from, capture.mono, best + d, n);
        if (r > fine) {
            fine = r;
            at = best + d;
        }
    }
    const long offset = at - from;  // where the take's first sample lies in the capture
    Check(offset >= 0, "take found in the capture at (s)", double(offset) / rate, ">= 0");
    const long whole = std::min<long>(long(take.mono.size()), long(capture.mono.size()) - offset);
    const double r = offset >= 0 ? Ncc(take.mono, 0, capture.mono, offset, whole) : -2;
    Check(whole >= long(take.mono.size()) - 1152, "take within the capture (samples)", whole,
          "the whole take");
    Check(r >= minCorrelation, "correlation with the captured audio over the take", r,
          ">= " + std::to_string(minCorrelation));
    std::printf("     %-62s %10.1f  s\n", "take length", frames / rate);
    return Report();
}
