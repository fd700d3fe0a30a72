#pragma once
// Helpers shared by the fuzz targets: the input as text, and as a file for the entry
// points the app gives a path (decoders of files, settings and performance files).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline std::string Text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// One file per process, rewritten for every input, removed at exit. Under $TMPDIR (or
// /tmp), named after the process so parallel fuzzing jobs do not share it.
class InputFile {
  public:
    explicit InputFile(const char* suffix) {
        const char* dir = std::getenv("TMPDIR");
        _path = std::string(dir && *dir ? dir : "/tmp") + "/loopgrid-fuzz-" +
                std::to_string(::getpid()) + suffix;
    }
    ~InputFile() { std::remove(_path.c_str()); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Writes the input and returns the path; aborts when the file cannot be written, as
    // that would silently fuzz nothing.
    const std::string& Write(const uint8_t* data, size_t size) {
        std::FILE* f = std::fopen(_path.c_str(), "wb");
        if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
            std::fprintf(stderr, "fuzz: cannot write %s\n", _path.c_str());
            std::abort();
        }
        return _path;
    }

  private:
    std::string _path;
};

// Stops the run: a parser broke a promise of its interface (not a sanitizer finding).
[[noreturn]] inline void Broken(const char* what) {
    std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
    std::abort();
}

}  // namespace fuzz
