#pragma once
// Reads one of the user's sound files whole: WAV, FLAC, Ogg and AIFF through libsndfile,
// MP3 through libmpg123 (as the codec layer decodes recordings). The format is told from
// the file's bytes, not its name; a name that says otherwise gives a warning. Mono
// becomes stereo; any bit depth comes out as float.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "kits/Stereo.h"

namespace kits {

struct AudioFileLimits {
    double maxSeconds = 600;  // ten minutes
    // Why a longer file is refused (after "lasts N s; ").
    std::string lengthRule = "a sound may last 10 minutes at most";
    uintmax_t maxBytes = uintmax_t{512} << 20;    // a ten-minute 96 kHz 24-bit stereo WAV: 346 MB
    uintmax_t maxMp3Bytes = uintmax_t{64} << 20;  // ten minutes of 320 kbit/s is 24 MB
};

struct AudioFile {
    Stereo sound;  // at `rate`, mono copied to both sides
    int rate = 0;
    int channels = 0;          // in the file: 1 or 2
    std::string format;        // "WAV", "FLAC", "Ogg", "AIFF", "MP3", ...
    std::string sampleFormat;  // "8-bit", "16-bit", "24-bit", "32-bit float", "Vorbis", ...
    size_t clippedRuns = 0;    // runs of 3 or more samples at full scale or beyond
    std::vector<std::string> warnings;

    double Seconds() const { return rate > 0 ? static_cast<double>(sound.Frames()) / rate : 0; }
};

// Throws KitError "<file name>: <reason>" for a file that is missing, unreadable, not a
// regular file, empty, no audio either library reads, over the limits, of more than two
// channels, or without a single frame.
AudioFile ReadAudioFile(const std::filesystem::path& path, const AudioFileLimits& limits = {});

// The format a file name promises ("WAV" for .wav), or "" for an unknown extension.
std::string FormatOfName(const std::filesystem::path& path);

}  // namespace kits
