#pragma once
// Makes a kit of the user's own sound files (`loopgrid kit import`, the catalogue's
// "Import kit"): decodes them, estimates the tempo, makes every loop whole bars to the
// frame, tells loops from one-shots, normalises loudness, lays the sounds out on the 48
// pads, draws a cover and writes the kit with its own catalogue into the kits folder of
// the data directory, staged and put in place in one rename. Runs on any thread (it
// blocks for seconds: workers and the command line only). Rules: docs/kits.md.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kits {

struct ImportRequest {
    std::vector<std::filesystem::path> inputs;  // files, or folders whose sound files count
    std::string name;
    int bpm = 0;                    // 0: estimated from the loops
    std::filesystem::path kitsDir;  // empty: KitStore::DefaultDir()
    // Progress 0..1 and what is being done; called on the importing thread.
    std::function<void(double, const std::string&)> progress;
    // Runs before each file of the kit is written; an errno it returns fails that write
    // (tests: a full disk mid-import).
    std::function<int(const std::filesystem::path&)> beforeWrite;
};

struct ImportedSound {
    std::string file;   // file name
    std::string label;  // pad label
    int pad = -1;       // sound id
    bool loop = false;
    int bars = 0;
    double seconds = 0;  // as found
    std::string change;  // what was done to its length: "", "resampled", "stretched +1.20 %"
    double lufs = 0;     // loudness as found
};

struct ImportResult {
    std::string label, name;
    std::filesystem::path dir;
    int bpm = 0;
    bool bpmEstimated = false;
    int loops = 0, oneshots = 0, inert = 0;
    std::vector<ImportedSound> sounds;
    std::vector<std::string> warnings;  // imported with a warning (clipped, mislabelled)
    std::vector<std::string> notices;   // imported as other than its length suggests
};

// Throws KitError: a bad name, a kit of that name exists, no sound files, more than 48,
// refused files (all of them, each with its reason), a write that failed (nothing is left
// of the import then, and no other kit is touched).
ImportResult ImportKit(const ImportRequest& request);

// The sound files the inputs name: files as given; of a folder, the files whose names end
// in a sound extension (.wav .wave .flac .ogg .oga .aif .aiff .aifc .mp3), not hidden, in
// name order (ignoring case). Throws KitError for an input that does not exist or a folder
// without sound files.
std::vector<std::filesystem::path> CollectSoundFiles(
    const std::vector<std::filesystem::path>& inputs);

}  // namespace kits
