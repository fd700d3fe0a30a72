#pragma once
// Runs the independent command-line tools (ffmpeg, ffprobe) the codec tests check against.

#include <map>
#include <string>

namespace codectest {

// Quotes a path for the shell (single quotes, embedded quotes escaped).
std::string ShellQuote(const std::string& s);
// Runs a shell command; returns its standard output, or sets *ok false on a non-zero exit.
std::string RunCommand(const std::string& command, bool* ok);
bool HaveTool(const std::string& name);
// `key=value` lines of ffprobe's default writer for the first audio stream and the format.
std::map<std::string, std::string> Probe(const std::string& path);

}  // namespace codectest
