#pragma once
// Where the app finds its authored data (data/ next to the binary in the build tree, or
// the source tree's data/) and its generated content directory.

#include <filesystem>
#include <string>
#include <vector>

namespace app {

class AppPaths {
  public:
    // Existing data/ directories, most specific first: next to the executable, then the
    // source tree the binary was built from.
    static std::vector<std::filesystem::path> DataDirectories();
    // Existing data/scenes directories in the same order.
    static std::vector<std::filesystem::path> SceneDirectories();
    // The content directory: the override when given, else content/ next to the
    // executable (build tree), else <prefix>/share/loopgrid/content. May not exist.
    static std::filesystem::path ContentDirectory(const std::string& overrideDir);
    // The directory of the running executable.
    static std::filesystem::path ExecutableDirectory();
};

}  // namespace app
