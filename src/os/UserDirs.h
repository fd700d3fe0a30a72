#pragma once
// The user's well-known folders as xdg-user-dirs names them ($XDG_CONFIG_HOME/user-dirs.dirs,
// else ~/.config/user-dirs.dirs), with the usual fallback when a folder is not named there.
// Any thread.

#include <string>

namespace os {

class UserDirs {
  public:
    // XDG_MUSIC_DIR when the file sets it to an absolute path or one under "$HOME/" (not
    // $HOME itself, which means "no music folder"), else ~/Music; empty when there is no
    // home directory either. Creates nothing.
    static std::string MusicDirectory();
};

}  // namespace os
