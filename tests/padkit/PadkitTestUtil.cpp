#include "PadkitTestUtil.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace padkit_test {

namespace fs = std::filesystem;

fs::path ContentDir() {
    return fs::path(LOOPGRID_BINARY_DIR) / "content";
}
fs::path RecipesDir() {
    return fs::path(LOOPGRID_SOURCE_DIR) / "data" / "presets";
}
fs::path PadkitBinary() {
    return fs::path(LOOPGRID_BINARY_DIR) / "padkit";
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path.string() + ": cannot be read");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

nlohmann::json ReadJson(const fs::path& path) {
    auto bytes = ReadFile(path);
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

namespace {

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
};

size_t ReadCb(void* ptr, size_t size, size_t n, void* src) {
    auto* m = static_cast<Memory*>(src);
    size_t want = size * n;
    size_t have = std::min(want, m->bytes->size() - m->pos);
    // An empty stream has no data() to copy from (null), and memcpy takes no null even
    // for zero bytes.
    if (have > 0)
        std::memcpy(ptr, m->bytes->data() + m->pos, have);
    m->pos += have;
    return size ? have / size : 0;
}

int SeekCb(void* src, ogg_int64_t off, int whence) {
    auto* m = static_cast<Memory*>(src);
    int64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? int64_t(m->pos)
                                        : int64_t(m->bytes->size());
    int64_t p = base + off;
    if (p < 0 || p > int64_t(m->bytes->size()))
        return -1;
    m->pos = size_t(p);
    return 0;
}

long TellCb(void* src) {
    return long(static_cast<Memory*>(src)->pos);
}

}  // namespace

Decoded DecodeVorbis(const std::vector<uint8_t>& bytes) {
    Memory mem{&bytes};
    OggVorbis_File vf;
    ov_callbacks cb{ReadCb, SeekCb, nullptr, TellCb};
    if (ov_open_callbacks(&mem, &vf, nullptr, 0, cb) != 0)
        throw std::runtime_error("not an Ogg Vorbis stream");
    Decoded d;
    vorbis_info* vi = ov_info(&vf, -1);
    d.rate = int(vi->rate);
    d.channels = vi->channels;
    d.pcmTotal = ov_pcm_total(&vf, -1);
    char buf[16384];
    int section = 0;
    for (;;) {
        long n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
        if (n == 0)
            break;
        if (n < 0) {
            ov_clear(&vf);
            throw std::runtime_error("corrupt Vorbis data");
        }
        const int16_t* s = reinterpret_cast<const int16_t*>(buf);
        d.samples.insert(d.samples.end(), s, s + n / 2);
    }
    ov_clear(&vf);
    return d;
}

double JoinRatio(const std::vector<int16_t>& x, int channels) {
    const size_t frames = x.size() / channels;
    const size_t near = 32;
    double worst = 0;
    for (int c = 0; c < channels; ++c) {
        auto at = [&](size_t i) { return int(x[(i % frames) * channels + c]); };
        std::vector<int> steps;
        steps.reserve(frames);
        for (size_t i = 1; i < frames; ++i)
            steps.push_back(std::abs(at(i) - at(i - 1)));
        size_t k = steps.size() * 999 / 1000;
        std::nth_element(steps.begin(), steps.begin() + k, steps.end());
        // The signal's own steps: its 99.9th percentile, or what it does right around the
        // join (a hit that starts the loop has steep onsets of its own).
        int normal = std::max(1, steps[k]);
        for (size_t d = 1; d < near; ++d) {
            normal = std::max(normal, std::abs(at(d) - at(d - 1)));
            normal = std::max(normal, std::abs(at(frames - d) - at(frames - d - 1)));
        }
        // Lossy coding moves every sample by up to a few hundred LSB (slowly varying), and
        // the end and the start of a file carry different errors; a step within that
        // allowance (-42 dBFS) is the codec's, not the loop's.
        double wrap = std::max(0, std::abs(at(0) - at(frames - 1)) - 256);
        worst = std::max(worst, wrap / normal);
    }
    return worst;
}

fs::path LocationPath(const std::string& location) {
    const std::string remote = "remote://";
    if (location.rfind(remote, 0) == 0)
        return ContentDir() / "remote" / location.substr(remote.size());
    return ContentDir() / location;
}

}  // namespace padkit_test
