#pragma once
// The imported kits in the data directory (<data>/kits/<label>/, each with its own
// catalogue): where a new kit is staged and how it is put in place in one rename, how one
// is deleted, and how the leftovers of an import or a deletion cut short (a crash, a kill)
// are cleared. Any thread; file system only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kits {

class KitStore {
  public:
    // <data>/kits (see content::KitCatalogs::DefaultDir).
    static std::filesystem::path DefaultDir();

    explicit KitStore(std::filesystem::path dir);
    const std::filesystem::path& Dir() const { return _dir; }

    // Staging folders (".import-<label>-<pid>-<n>") and folders being deleted
    // (".delete-<label>-<pid>-<n>") of processes that no longer run: removed. Returns how
    // many. Runs at the start of the app and of every import.
    size_t RemoveLeftovers() const;

    // The labels of the imported kits present (folders with a catalogue), in name order.
    std::vector<std::string> Labels() const;
    bool Exists(const std::string& label) const;

    // A new, empty staging folder for the kit `label` (creates the kits folder as needed).
    std::filesystem::path NewStagingDir(const std::string& label) const;
    // Puts a complete staging folder in place as the kit `label`, never over an existing
    // one (KitError then), and syncs the kits folder so the rename survives a power cut.
    void Commit(const std::filesystem::path& staging, const std::string& label) const;
    // Removes the imported kit `label`: it leaves the catalogue in one rename, then its
    // files go. Throws KitError for a label that is not an imported kit's, a kit that is not
    // there, or a rename that fails; files that cannot be removed after the rename stay as a
    // leftover (removed at the next start) and are logged.
    void Delete(const std::string& label) const;

  private:
    std::filesystem::path _dir;
};

// Writes a file whole and syncs it (created anew: never over an existing file). Throws
// KitError "cannot write <path>: <reason>" and removes what it wrote of the file.
struct DurableWriter {
    // Runs before each file; an errno it returns fails that write as the system call
    // would (tests: ENOSPC for a full disk).
    std::function<int(const std::filesystem::path&)> beforeWrite;
    void Write(const std::filesystem::path& path, const void* data, size_t size) const;
    void Write(const std::filesystem::path& path, const std::string& text) const {
        Write(path, text.data(), text.size());
    }
    void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) const {
        Write(path, bytes.data(), bytes.size());
    }
    // Syncs a directory's entries.
    static void SyncDir(const std::filesystem::path& dir);
};

}  // namespace kits
