// stems_check: the lossless files of a `loopgrid render --stems`, against its MP3.
//
// - Every file has the MP3's rate, two channels and exactly the MP3's length once the
//   encoder delay and padding of its LAME tag are taken off (the project's decoder).
// - The stems summed and put through a neutral master chain (the master's 22 kHz low-pass;
//   the limiter, below its ceiling, is the delay the stems already carry) equal the master
//   within `--tolerance` in every sample.
// - The decoded MP3 matches the master best at lag 0 around the first onset and later: all
//   files start on the MP3's first sample.
// - `--playing N` channels carry sound (the others may be silent).
//
// Usage: stems_check --mp3 take.mp3 --master take.master.wav --stem ch1 ... --stem ch8
//                    [--tolerance 1e-5] [--playing N]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/Mp3Decoder.h"
#include "mixer/LowPassSimpleDsp.h"
#include "support/SoundFile.h"

namespace {

using Audio = testsupport::SoundFileAudio;

Audio Read(const std::string& path) {
    Audio a;
    std::string error;
    if (!testsupport::ReadSoundFile(path, a, error))
        throw std::runtime_error(error);
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mp3Path, masterPath;
    std::vector<std::string> stemPaths;
    double tolerance = 1e-5;
    int playing = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--mp3")
            mp3Path = value;
        else if (key == "--master")
            masterPath = value;
        else if (key == "--stem")
            stemPaths.push_back(value);
        else if (key == "--tolerance")
            tolerance = std::atof(value.c_str());
        else if (key == "--playing")
            playing = std::atoi(value.c_str());
    }
    if (mp3Path.empty() || masterPath.empty() || stemPaths.empty()) {
        std::fprintf(stderr,
                     "usage: stems_check --mp3 F --master F --stem F ... [--tolerance T] "
                     "[--playing N]\n");
        return 2;
    }
    try {
        const codec::PcmBuffer mp3 = codec::DecodeMp3File(mp3Path);
        const Audio master = Read(masterPath);
        int failures = 0;
        auto fail = [&](const std::string& text) {
            std::fprintf(stderr, "stems_check: %s\n", text.c_str());
            ++failures;
        };
        std::printf("MP3 %zu frames at %d Hz; master %zu frames\n", mp3.Frames(), mp3.sampleRate,
                    master.Frames());
        if (master.rate != mp3.sampleRate || master.channels != 2 ||
            master.Frames() != mp3.Frames())
            fail("the master is not the MP3's length, rate and channels");
        std::vector<float> sum(master.samples.size(), 0.0f);
        int sounding = 0;
        for (const std::string& p : stemPaths) {
            const Audio stem = Read(p);
            if (stem.rate != master.rate || stem.channels != 2 ||
                stem.Frames() != master.Frames()) {
                fail(p + ": not the master's length, rate and channels");
                continue;
            }
            double energy = 0;
            for (size_t i = 0; i < sum.size(); ++i) {
                sum[i] += stem.samples[i];
                energy += static_cast<double>(stem.samples[i]) * stem.samples[i];
            }
            if (energy > 1.0)
                ++sounding;
        }
        std::printf("%d of %zu stems sound\n", sounding, stemPaths.size());
        if (sounding < playing)
            fail("fewer stems sound than channels play");

        // The master chain's low-pass at its resting cutoff, as the engine sets it.
        mixer::LowPassSimpleDsp lpf;
        lpf.Prepare(master.rate, 256);
        lpf.SetParameter(0, 22000.0f);
        for (size_t at = 0; at < sum.size() / 2; at += 256) {
            const int n = static_cast<int>(std::min<size_t>(256, sum.size() / 2 - at));
            lpf.Process(sum.data() + 2 * at, n);
        }
        double worst = 0, peak = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < sum.size(); ++i) {
            const double d = std::fabs(static_cast<double>(sum[i]) - master.samples[i]);
            peak = std::max(peak, static_cast<double>(std::fabs(master.samples[i])));
            if (d > worst) {
                worst = d;
                worstAt = i / 2;
            }
        }
        std::printf(
            "stems through the master chain vs master: largest difference %.3g at frame "
            "%zu (master peak %.3f)\n",
            worst, worstAt, peak);
        if (worst > tolerance)
            fail("the stems do not add up to the master");

        std::vector<float> decoded(mp3.samples.size());
        for (size_t i = 0; i < decoded.size(); ++i)
            decoded[i] = mp3.samples[i] / 32768.0f;
        size_t onset = 0;
        while (onset < master.Frames() && std::fabs(master.samples[2 * onset]) < 1e-3f)
            ++onset;
        if (onset + 48000 > master.Frames()) {
            fail("no onset to line the files up by");
        } else {
            const size_t from = onset > 500 ? onset - 500 : 0;
            const int lagOnset =
                testsupport::BestLagOfLeft(master.samples, decoded, from, 4000, 1200);
            const int lagLater =
                testsupport::BestLagOfLeft(master.samples, decoded, onset + 24000, 4000, 1200);
            std::printf(
                "MP3 vs master: best lag %d at the onset (frame %zu), %d half a second "
                "later\n",
                lagOnset, onset, lagLater);
            if (lagOnset != 0 || lagLater != 0)
                fail("the MP3 does not start on the master's first sample");
        }
        return failures == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stems_check: %s\n", e.what());
        return 1;
    }
}
