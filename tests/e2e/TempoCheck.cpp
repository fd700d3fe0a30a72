// tempo_check: measures the period of a `loopgrid render` WAV (16-bit PCM) in stretches of
// it: the loops of a kit repeat sample for sample, so the mix of a two-bar and a four-bar
// loop repeats every four bars, and the lag at which a window of the mix matches itself
// best is four bars at the tempo that played. Each stretch passes when that lag is within
// two frames of the expected one (searched within +-1 %) and the match is close.
//
// Usage: tempo_check --wav FILE [--period FROM_S WINDOW_S EXPECTED_FRAMES]...

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint32_t U32(const std::vector<char>& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The mono mix of a 16-bit PCM WAV, and its rate; empty when the file is not one.
std::vector<float> ReadWav(const char* path, int& rate) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return {};
    int channels = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = U32(b, at + 4);
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && at + 24 <= b.size()) {
            uint16_t ch = 0;
            std::memcpy(&ch, b.data() + at + 10, 2);
            channels = ch;
            rate = static_cast<int>(U32(b, at + 12));
        } else if (std::memcmp(b.data() + at, "data", 4) == 0 && channels > 0) {
            const size_t n = std::min<size_t>(size, b.size() - at - 8) / 2 / channels;
            std::vector<float> mono(n);
            for (size_t i = 0; i < n; ++i) {
                float s = 0;
                for (int c = 0; c < channels; ++c) {
                    int16_t v = 0;
                    std::memcpy(&v, b.data() + at + 8 + (i * channels + c) * 2, 2);
                    s += v / 32768.0f;
                }
                mono[i] = s / channels;
            }
            return mono;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const char* wav = nullptr;
    struct Period {
        double from, window, expected;
    };
    std::vector<Period> periods;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wav") == 0 && i + 1 < argc) {
            wav = argv[++i];
        } else if (std::strcmp(argv[i], "--period") == 0 && i + 3 < argc) {
            periods.push_back(
                {std::atof(argv[i + 1]), std::atof(argv[i + 2]), std::atof(argv[i + 3])});
            i += 3;
        } else {
            std::fprintf(stderr,
                         "usage: tempo_check --wav FILE [--period FROM WINDOW FRAMES]...\n");
            return 2;
        }
    }
    int rate = 0;
    const std::vector<float> x = wav ? ReadWav(wav, rate) : std::vector<float>();
    if (x.empty() || rate <= 0) {
        std::fprintf(stderr, "tempo_check: %s is not a 16-bit PCM WAV\n", wav ? wav : "(none)");
        return 2;
    }
    int failures = 0;
    for (const Period& p : periods) {
        const auto from = static_cast<size_t>(p.from * rate);
        const auto window = static_cast<size_t>(p.window * rate);
        const auto lo = static_cast<size_t>(p.expected * 0.99);
        const auto hi = static_cast<size_t>(p.expected * 1.01);
        if (from + window + hi > x.size()) {
            std::printf("FAIL the recording is too short for a period at %.1f s\n", p.from);
            ++failures;
            continue;
        }
        double e0 = 0;
        for (size_t i = 0; i < window; ++i)
            e0 += static_cast<double>(x[from + i]) * x[from + i];
        size_t best = lo;
        double bestScore = -2;
        for (size_t lag = lo; lag <= hi; ++lag) {
            double dot = 0, e1 = 0;
            for (size_t i = 0; i < window; ++i) {
                const double a = x[from + i], b = x[from + i + lag];
                dot += a * b;
                e1 += b * b;
            }
            const double score = dot / std::sqrt(e0 * e1 + 1e-30);
            if (score > bestScore) {
                bestScore = score;
                best = lag;
            }
        }
        const bool ok = std::fabs(static_cast<double>(best) - p.expected) <= 2.0 && bestScore > 0.9;
        std::printf("%s period from %.1f s: %zu frames (expected %.1f), match %.4f\n",
                    ok ? "ok  " : "FAIL", p.from, best, p.expected, bestScore);
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
