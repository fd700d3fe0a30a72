/*
 * Works out the app's directories from the location of the running binary, which Linux exposes
 * through /proc/self/exe. The data and scene lists hold only directories that exist, while the
 * content lookup may return a path that does not. Nothing is cached, so each call looks at the
 * file system again.
 */
#include "app/AppPaths.h"

#include <unistd.h>

#include <system_error>

namespace app {

namespace fs = std::filesystem;

fs::path AppPaths::ExecutableDirectory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fs::current_path(ec);
    return exe.parent_path();
}

std::vector<fs::path> AppPaths::DataDirectories() {
    std::vector<fs::path> dirs;
    auto add = [&](const fs::path& dir) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec))
            return;
        // Canonical paths make different spellings of one directory compare equal, so a directory
        // reached twice is listed once and keeps its earlier, higher-priority place.
        fs::path canonical = fs::weakly_canonical(dir, ec);
        for (const auto& d : dirs)
            if (d == canonical)
                return;
        dirs.push_back(canonical);
    };
    fs::path exeDir = ExecutableDirectory();
    add(exeDir / "data");
    add(exeDir / ".." / "share" / "loopgrid" / "data");
#ifdef LOOPGRID_SOURCE_DATA_DIR
    add(LOOPGRID_SOURCE_DATA_DIR);
#endif
    return dirs;
}

std::vector<fs::path> AppPaths::SceneDirectories() {
    std::vector<fs::path> scenes;
    for (const auto& dir : DataDirectories()) {
        std::error_code ec;
        if (fs::is_directory(dir / "scenes", ec))
            scenes.push_back(dir / "scenes");
    }
    return scenes;
}

// An override is returned unchecked, so the caller has to deal with a missing directory.
fs::path AppPaths::ContentDirectory(const std::string& overrideDir) {
    if (!overrideDir.empty())
        return fs::path(overrideDir);
    fs::path exeDir = ExecutableDirectory();
    std::error_code ec;
    if (fs::is_directory(exeDir / "content", ec))
        return exeDir / "content";
    return exeDir / ".." / "share" / "loopgrid" / "content";
}

}  // namespace app
