#pragma once
// Asks the user for a folder with the desktop's own dialog: zenity where it is installed,
// else kdialog. Each is started with an argument vector, never through a shell, and its
// answer read from its output. Blocks until the dialog closes: call it on a worker. In
// headless mode (os::Browser) no dialog is shown.

#include <string>

namespace os {

class FolderPicker {
  public:
    enum class Outcome { Picked, Cancelled, Unavailable };
    struct Answer {
        Outcome outcome = Outcome::Unavailable;
        std::string folder;  // an existing directory, when Picked
    };

    // `start`: the folder the dialog opens in.
    static Answer Pick(const std::string& title, const std::string& start);
};

}  // namespace os
