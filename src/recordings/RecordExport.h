#pragma once
// Export of a record with its lossless files: copies of the MP3, the master and the stems in
// a new folder named after the record, under the user's Music folder or a folder they pick.
// The folder appears whole or not at all: the files are copied into a hidden folder beside
// it, which is renamed into place at the end. The copying runs on a worker (any thread);
// the originals are never touched.

#include <string>
#include <vector>

namespace recordings {

class RecordExport {
  public:
    // Copies `files` (their names kept) into a new folder `name` under `parent`, which must
    // exist; a name already taken there gives "name (2)", "name (3)" ... Returns the new
    // folder. Throws RecordStoreError naming the folder and the cause (a full disk: "No space
    // left on device"); nothing of the export is then left behind.
    static std::string CopyToNewFolder(const std::vector<std::string>& files,
                                       const std::string& name, const std::string& parent);
    // How many names CopyToNewFolder tries before it gives up.
    static constexpr int kMaxNumberedNames = 999;
};

}  // namespace recordings
