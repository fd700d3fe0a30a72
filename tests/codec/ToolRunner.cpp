/*
 * Runs shell commands through popen and collects their output. HaveTool uses only the exit status,
 * while Probe also splits the output into keys and values.
 */
#include "ToolRunner.h"

#include <cstdio>
#include <memory>
#include <sstream>

namespace codectest {

// A single quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
// added and the string reopened: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string RunCommand(const std::string& command, bool* ok) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *ok = false;
        return output;
    }
    char buffer[4096];
    size_t n = 0;
    // Reads to the end before closing, so a command with much output is not cut off.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    *ok = ::pclose(pipe) == 0;
    return output;
}

bool HaveTool(const std::string& name) {
    bool ok = false;
    RunCommand("command -v " + name + " >/dev/null 2>&1", &ok);
    return ok;
}

std::map<std::string, std::string> Probe(const std::string& path) {
    bool ok = false;
    const std::string out = RunCommand(
        "ffprobe -v error -select_streams a:0 -show_entries "
        "stream=codec_name,sample_rate,channels:format=bit_rate,duration "
        "-of default=noprint_wrappers=1 " +
            ShellQuote(path),
        &ok);
    std::map<std::string, std::string> values;
    // A failed probe gives an empty map.
    if (!ok) {
        return values;
    }
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first equals sign, so sample_rate=44100 is stored as "44100" under
        // sample_rate.
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return values;
}

}  // namespace codectest
