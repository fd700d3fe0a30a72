#pragma once
// The desktop's folder chooser: `zenity --file-selection --directory` or `kdialog
// --getexistingdirectory`, whichever is on PATH, started without a shell (posix_spawn with
// an argument vector) and read through a pipe. Run blocks until the user has chosen: call
// it on a worker, never on the main thread.

#include <string>
#include <vector>

namespace os {

class FolderChooser {
  public:
    // The argument vector of the chooser found on PATH (zenity first), or empty when
    // neither program is there. `start`: the folder it opens in ("" for its own choice).
    static std::vector<std::string> Command(const std::string& title,
                                            const std::string& start = "");

    struct Result {
        bool chosen = false;     // false: cancelled, or the chooser could not run
        bool cancelled = false;  // the user closed it without a folder
        std::string folder;      // the absolute folder chosen
        std::string error;       // why the chooser could not run ("" when it ran)
    };
    // Runs the chooser and waits for it. A folder path longer than 4096 bytes, or one that
    // is not an existing folder, counts as no choice (with an error); so does a chooser that
    // could not show itself (no display: an exit status other than 0 and 1).
    static Result Run(const std::string& title, const std::string& start = "");
};

}  // namespace os
