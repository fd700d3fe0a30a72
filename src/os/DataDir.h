#pragma once
// Where the app keeps its persistent data ($LOOPGRID_DATA_DIR, else
// $XDG_DATA_HOME/loopgrid, else ~/.local/share/loopgrid) and where its own files live
// (the directory of the running executable).

#include <filesystem>
#include <string>

namespace os {

// The persistent data directory, created on demand. An override (--data-dir) wins over
// the environment. Thread-safe.
std::filesystem::path DataDir();

// Sets (non-empty) or clears (empty) the override of DataDir().
void SetDataDirOverride(const std::filesystem::path& path);

// The data directory as the environment alone resolves it (no override, not created).
std::filesystem::path DataDirFromEnvironment();

// The directory that holds the running executable.
std::filesystem::path ExecutableDir();

}  // namespace os
