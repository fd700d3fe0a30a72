#pragma once
// Finds the whole MPEG audio layer III frames of an MP3 file that its writer may not have
// finished (the process was killed): the stream is cut at the first byte that does not
// start a whole frame, and the encoder's info frame, whose counts are only filled in when
// the stream is finished, is told apart from the audio. Used to recover a take.

#include <cstdint>
#include <string>

namespace codec {

class Mp3Salvage {
  public:
    // Larger files are not looked at (hours of audio at the highest bit rate).
    static constexpr uint64_t kMaxBytes = uint64_t{2} << 30;

    struct Frames {
        uint64_t fileBytes = 0;
        uint64_t audioFrames = 0;  // whole audio frames (the info frame not counted)
        uint64_t samplesPerChannel = 0;
        int sampleRate = 0;
        uint64_t audioStart = 0;  // offset of the first audio frame
        uint64_t audioEnd = 0;    // offset behind the last whole frame
        bool hasInfoFrame = false;
        // The info frame counts exactly the audio frames found and nothing trails them:
        // the writer finished the stream, the file can be kept as it is.
        bool finished = false;
    };

    // Throws std::runtime_error when the file cannot be read or is larger than kMaxBytes.
    static Frames Scan(const std::string& path);
    // Writes the audio frames found by Scan (without the info frame) to `toFd`, a new
    // file. Throws std::runtime_error on a read or write error.
    static void WriteAudioFrames(const std::string& path, const Frames& frames, int toFd);
};

}  // namespace codec
