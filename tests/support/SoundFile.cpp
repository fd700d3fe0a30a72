#include "support/SoundFile.h"

#include <sndfile.h>

namespace testsupport {

bool ReadSoundFile(const std::string& path, SoundFileAudio& audio, std::string& error) {
    audio = SoundFileAudio{};
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        error = "cannot open " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    audio.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t n = sf_readf_float(f, audio.samples.data(), info.frames);
    sf_close(f);
    if (n != info.frames) {
        error = "cannot read " + path + " to its end (" + std::to_string(n) + " of " +
                std::to_string(info.frames) + " frames)";
        return false;
    }
    return true;
}

}  // namespace testsupport
