/*
 * Reads a sound file whole through libsndfile, and finds the shift between two stereo recordings
 * by trying every lag and keeping the one with the highest correlation.
 */
#include "support/SoundFile.h"

#include <sndfile.h>

namespace testsupport {

bool ReadSoundFile(const std::string& path, SoundFileAudio& audio, std::string& error) {
    audio = SoundFileAudio{};
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        // There is no handle after a failed open; a null one asks for the library's last open
        // error.
        error = "cannot open " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    audio.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t n = sf_readf_float(f, audio.samples.data(), info.frames);
    // Closed before the check, so both ways out release the file.
    sf_close(f);
    if (n != info.frames) {
        error = "cannot read " + path + " to its end (" + std::to_string(n) + " of " +
                std::to_string(info.frames) + " frames)";
        return false;
    }
    return true;
}

int BestLagOfLeft(const std::vector<float>& a, const std::vector<float>& b, size_t from,
                  size_t frames, int maxLag) {
    int best = 0;
    double bestValue = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0;
        for (size_t i = from; i < from + frames && i * 2 < a.size(); ++i) {
            const auto j = static_cast<long long>(i) + lag;
            // A difference needs the frame before it, so frame 0 is skipped on either side.
            if (i == 0 || j <= 0 || static_cast<size_t>(j) * 2 >= b.size())
                continue;
            const size_t k = static_cast<size_t>(j);
            sum += static_cast<double>(a[2 * i] - a[2 * i - 2]) * (b[2 * k] - b[2 * k - 2]);
        }
        // Ties keep the earliest lag, so silence gives -maxLag. A click at frame 100 in a and 103
        // in b gives 3.
        if (sum > bestValue) {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

}  // namespace testsupport
