#pragma once
// Logging at information, warning and error level to stderr and, once a file is set, to
// a log file; LogCapture lets tests read the exact texts the system logged.

#include <fmt/format.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace core {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
  public:
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);

    template <class... A>
    static void Infof(fmt::format_string<A...> f, A&&... a) {
        Info(fmt::format(f, std::forward<A>(a)...));
    }
    template <class... A>
    static void Warningf(fmt::format_string<A...> f, A&&... a) {
        Warning(fmt::format(f, std::forward<A>(a)...));
    }
    template <class... A>
    static void Errorf(fmt::format_string<A...> f, A&&... a) {
        Error(fmt::format(f, std::forward<A>(a)...));
    }

    // Logs a caught exception as an error ("exception: <what>").
    static void Exception(const std::exception& e);
    static void Exception(std::exception_ptr e);

    // Also writes every line to this file (appending). Empty path closes it.
    static void SetFile(const std::string& path);
    // Silences stderr output (the file and captures still receive lines).
    static void SetStderrEnabled(bool enabled);
};

// Collects every line logged while it lives (thread-safe). Nested captures all receive.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    std::vector<std::string> Texts(LogLevel level) const;
    bool Contains(LogLevel level, std::string_view text) const;
    // Number of lines at that level whose text is exactly `text`.
    int Count(LogLevel level, std::string_view text) const;
    bool ContainsSubstring(std::string_view part) const;
    void Clear();

    void Append(LogLevel level, std::string_view text);

  private:
    mutable std::mutex _mutex;
    std::vector<LogLine> _lines;
};

}  // namespace core
