#pragma once
// Appends JSON objects, one per line, to a file under the data directory; the analytics
// back-ends and the crash reporter keep their records this way (docs/data.md).

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace services {

class JsonLinesFile {
  public:
    // `relative` is resolved against os::DataDir() at each write, so a changed data
    // directory is followed.
    explicit JsonLinesFile(std::filesystem::path relative);

    // Appends the lines in one write; throws std::runtime_error when the file cannot be
    // written. Thread-safe.
    void Append(const std::vector<nlohmann::ordered_json>& lines);
    void Append(const nlohmann::ordered_json& line) { Append(std::vector{line}); }

    std::filesystem::path Path() const;
    // Makes sure the directory exists and is writable; throws otherwise.
    void Prepare() const;

    // "2026-12-22T23:40:00.125Z" for the frame clock's wall time (virtual in tests) on the
    // main thread, the system clock elsewhere.
    static std::string Timestamp();

  private:
    std::filesystem::path _relative;
    std::mutex _mutex;
};

}  // namespace services
