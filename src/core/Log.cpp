/*
 * Sends each line, under one process-wide mutex, to stderr, then to the log file if one is open,
 * then to the registered captures. The level helpers and both exception overloads end in Write,
 * which does this fan-out. A LogCapture puts its own address in the shared list when built and
 * takes it out when destroyed. Its lines have a mutex of their own, taken inside the shared one
 * when a line arrives, so code holding a capture's mutex must not log.
 */
#include "core/Log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>

namespace core {
namespace {

struct LogState {
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> stderrLogger;
    std::shared_ptr<spdlog::logger> fileLogger;
    bool stderrEnabled = true;
    std::vector<LogCapture*> captures;
};

LogState& State() {
    // Allocated once and never deleted, so code that logs during static destruction still finds
    // live state.
    static LogState* state = [] {
        auto* s = new LogState();
        s->stderrLogger = spdlog::stderr_color_mt("loopgrid");
        s->stderrLogger->set_pattern("[%H:%M:%S.%e] [%l] %v");
        s->stderrLogger->set_level(spdlog::level::info);
        return s;
    }();
    return *state;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return spdlog::level::info;
        case LogLevel::Warning:
            return spdlog::level::warn;
        case LogLevel::Error:
            return spdlog::level::err;
    }
    return spdlog::level::info;
}

}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.stderrEnabled)
        s.stderrLogger->log(ToSpd(level), "{}", text);
    if (s.fileLogger) {
        s.fileLogger->log(ToSpd(level), "{}", text);
        // Without the flush, the last lines could sit in a buffer and be lost if the process dies.
        s.fileLogger->flush();
    }
    for (auto* c : s.captures)
        c->Append(level, text);
}

void Log::Info(std::string_view text) {
    Write(LogLevel::Info, text);
}
void Log::Warning(std::string_view text) {
    Write(LogLevel::Warning, text);
}
void Log::Error(std::string_view text) {
    Write(LogLevel::Error, text);
}

void Log::Exception(const std::exception& e) {
    Error(fmt::format("exception: {}", e.what()));
}

// An exception_ptr can only be inspected by rethrowing it. A null one logs nothing, and a thrown
// object not derived from std::exception is logged as unknown.
void Log::Exception(std::exception_ptr e) {
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        Exception(ex);
    } catch (...) {
        Error("exception: unknown");
    }
}

void Log::SetFile(const std::string& path) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.fileLogger) {
        spdlog::drop(s.fileLogger->name());
        s.fileLogger.reset();
    }
    if (path.empty())
        return;
    try {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
        s.fileLogger = std::make_shared<spdlog::logger>("loopgrid-file", sink);
        s.fileLogger->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
        s.fileLogger->set_level(spdlog::level::info);
    } catch (const std::exception& e) {
        // Uses the stderr logger directly, because Write would lock the mutex already held here.
        // With no file logger left, later lines go on to stderr and the captures.
        if (s.stderrEnabled)
            s.stderrLogger->error("cannot open log file {}: {}", path, e.what());
    }
}

void Log::SetStderrEnabled(bool enabled) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.stderrEnabled = enabled;
}

LogCapture::LogCapture() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.captures.push_back(this);
}

// Waits for the shared lock, so no Write can be appending to this object while it goes away.
LogCapture::~LogCapture() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

void LogCapture::Append(LogLevel level, std::string_view text) {
    std::lock_guard lock(_mutex);
    _lines.push_back({level, std::string(text)});
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(_mutex);
    // A copy, so the caller can walk it while other threads keep logging.
    return _lines;
}

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
    std::lock_guard lock(_mutex);
    std::vector<std::string> out;
    for (auto& l : _lines)
        if (l.level == level)
            out.push_back(l.text);
    return out;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    return Count(level, text) > 0;
}

int LogCapture::Count(LogLevel level, std::string_view text) const {
    std::lock_guard lock(_mutex);
    return static_cast<int>(std::count_if(_lines.begin(), _lines.end(), [&](const LogLine& l) {
        return l.level == level && l.text == text;
    }));
}

bool LogCapture::ContainsSubstring(std::string_view part) const {
    std::lock_guard lock(_mutex);
    return std::any_of(_lines.begin(), _lines.end(),
                       [&](const LogLine& l) { return l.text.find(part) != std::string::npos; });
}

void LogCapture::Clear() {
    std::lock_guard lock(_mutex);
    _lines.clear();
}

}  // namespace core
