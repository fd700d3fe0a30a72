// A preset's manifest (presets/<label>/manifest.json of the content, read by
// `loopgrid render`): the render checks it, with the performance's pad types, before any
// audio is made. The output path cannot be written, so every input ends at the checks.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FuzzInput.h"
#include "engine/OfflineRender.h"

namespace {

struct RenderDir {
    std::filesystem::path root;
    RenderDir() {
        const char* tmp = std::getenv("TMPDIR");
        root = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
               ("loopgrid-fuzz-render-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "presets" / "fuzz");
        std::ofstream(root / "performance.json")
            << R"({"seconds": 1, "events": [{"at": 0, "loop": 0}, {"at": 0.5, "oneshot": 3}]})";
    }
    ~RenderDir() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RenderDir dir;
    {
        std::ofstream manifest(dir.root / "presets" / "fuzz" / "manifest.json", std::ios::binary);
        manifest.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    engine::RenderOptions options;
    options.presetLabel = "fuzz";
    options.performancePath = (dir.root / "performance.json").string();
    options.outPath = "/nonexistent-dir/out.mp3";
    options.contentDir = dir.root.string();
    std::ostringstream out, err;
    const int code = engine::OfflineRender::Run(options, out, err);
    if (code != 2)
        fuzz::Broken("a render went past the checks of its inputs");
    return 0;
}
