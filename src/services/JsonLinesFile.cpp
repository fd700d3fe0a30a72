/*
 * Turns JSON values into text lines and appends them to one file with POSIX calls. Append builds
 * the whole text first, then under the mutex prepares the directory, opens, writes and closes, so
 * no descriptor is held between calls and a deleted directory is created again.
 */
#include "services/JsonLinesFile.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <stdexcept>

#include "core/Dispatcher.h"
#include "core/FrameClock.h"
#include "os/DataDir.h"

namespace services {

JsonLinesFile::JsonLinesFile(std::filesystem::path relative) : _relative(std::move(relative)) {}

std::filesystem::path JsonLinesFile::Path() const {
    return os::DataDir() / _relative;
}

void JsonLinesFile::Prepare() const {
    auto dir = Path().parent_path();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
    if (access(dir.c_str(), W_OK) != 0)
        throw std::runtime_error("cannot write to " + dir.string() + ": " + strerror(errno));
}

void JsonLinesFile::Append(const std::vector<nlohmann::ordered_json>& lines) {
    std::string text;
    for (const auto& line : lines) {
        // Indent -1 keeps each object on a single line, and newlines inside strings are escaped,
        // so one record is one line. The replace handler substitutes invalid UTF-8 where the
        // default would throw.
        text += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        text += '\n';
    }
    std::lock_guard lock(_mutex);
    Prepare();
    auto path = Path();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.string() + ": " + strerror(errno));
    size_t done = 0;
    int error = 0;
    // write may take only part of the text, so the loop goes on from done; a call interrupted by a
    // signal is simply repeated.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // close can report a late write error too, but an earlier error from write is the one kept.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error)
        throw std::runtime_error("cannot write " + path.string() + ": " + strerror(error));
}

std::string JsonLinesFile::Timestamp() {
    // The frame clock belongs to the main thread; events sent from other threads (the ad
    // network's notices) are stamped with the system clock.
    auto now = core::Dispatcher::Instance().IsMainThread() ? core::FrameClock::Instance().WallNow()
                                                           : std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[40];
    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    // The seconds and the remainder come from the same ms count: 1500 ms gives second 1 and
    // ".500Z".
    std::snprintf(buf + n, sizeof buf - n, ".%03dZ", static_cast<int>(ms % 1000));
    return buf;
}

}  // namespace services
