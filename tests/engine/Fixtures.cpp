/*
 * Looks a sample up in a map of this process, then in a file of the build tree, and encodes it
 * only when both lack it.
 */
#include "Fixtures.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "OggFixture.h"

namespace enginetest {
namespace {

std::vector<uint8_t> Encode(int id) {
    if (IsLoopSlot(id))
        return MakeClickLoop(kBpm, 1, ToneOf(id), 0.15f);
    return MakeTone(ToneOf(id), 300, 0.4f);
}

}  // namespace

const std::vector<uint8_t>& SampleFor(int id) {
    static std::map<int, std::vector<uint8_t>> cache;
    auto it = cache.find(id);
    if (it != cache.end())
        return it->second;
    // Encoded once per build tree: every test process would otherwise encode 48 files.
    namespace fs = std::filesystem;
    // Stored files are reused without a check, so a change to Encode needs a new directory name.
    fs::path dir = fs::path(LOOPGRID_BINARY_DIR) / "test-fixtures" / "engine-v1";
    fs::path file = dir / ("slot" + std::to_string(id) + ".ogg");
    std::vector<uint8_t> bytes;
    if (std::ifstream in{file, std::ios::binary}) {
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (bytes.empty()) {
        bytes = Encode(id);
        std::error_code ec;
        fs::create_directories(dir, ec);
        // The process id keeps parallel tests off each other's temporary file, and the rename puts
        // the finished file in place in one step.
        fs::path tmp = file;
        tmp += ".tmp" + std::to_string(getpid());
        {
            std::ofstream out(tmp, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        fs::rename(tmp, file, ec);
    }
    // Map references survive later insertions, so returned samples stay valid.
    return cache.emplace(id, std::move(bytes)).first->second;
}

}  // namespace enginetest
