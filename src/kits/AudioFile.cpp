/*
 * Reads a sound file into two float channels plus its rate, format names and warnings, or throws a
 * KitError that starts with the file's name. ReadAudioFile runs cheap checks on the file first,
 * then lets libsndfile open it; MP3 data, and files libsndfile cannot open that look like MP3, go
 * to the MP3 decoder instead. Both paths check channels, rate and length and fill the same
 * AudioFile. A misleading extension or clipped samples lead to warnings, not to a refusal.
 */
#include "kits/AudioFile.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include "codec/DecodeError.h"
#include "codec/Mp3Decoder.h"
#include "kits/KitError.h"

namespace kits {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

[[noreturn]] void Refuse(const fs::path& path, const std::string& why) {
    throw KitError(path.filename().string() + ": " + why);
}

// The WAV variants share one name, and the names of WAV, AIFF, FLAC and Ogg must match those of
// FormatOfName exactly, because ReadAudioFile compares the two strings to find a wrong extension.
std::string MajorName(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
            return "WAV";
        case SF_FORMAT_AIFF:
            return "AIFF";
        case SF_FORMAT_FLAC:
            return "FLAC";
        case SF_FORMAT_OGG:
            return "Ogg";
        case SF_FORMAT_AU:
            return "AU";
        case SF_FORMAT_CAF:
            return "CAF";
        case SF_FORMAT_W64:
            return "W64";
        default:
            return "another format";
    }
}

std::string SubtypeName(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return "8-bit";
        case SF_FORMAT_PCM_16:
            return "16-bit";
        case SF_FORMAT_PCM_24:
            return "24-bit";
        case SF_FORMAT_PCM_32:
            return "32-bit";
        case SF_FORMAT_FLOAT:
            return "32-bit float";
        case SF_FORMAT_DOUBLE:
            return "64-bit float";
        case SF_FORMAT_VORBIS:
            return "Vorbis";
        case SF_FORMAT_OPUS:
            return "Opus";
        case SF_FORMAT_ULAW:
            return "u-law";
        case SF_FORMAT_ALAW:
            return "A-law";
        default:
            return "compressed";
    }
}

// The first bytes of an MP3 stream: an ID3v2 tag or an MPEG audio frame header.
bool LooksLikeMp3(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char b[4] = {};
    in.read(reinterpret_cast<char*>(b), 4);
    if (in.gcount() < 3)
        return false;
    if (b[0] == 'I' && b[1] == 'D' && b[2] == '3')
        return true;
    // A frame header begins with eleven set bits, and its layer bits may not be 0. FF FB passes:
    // FB masked with E0 is E0, and its layer bits are 1. FF F1 has layer bits 0 and is turned
    // down.
    return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && ((b[1] >> 1) & 3) != 0;
}

void CheckLength(const fs::path& path, double seconds, const AudioFileLimits& limits) {
    if (seconds > limits.maxSeconds)
        Refuse(path,
               "lasts " + std::to_string(static_cast<int>(seconds)) + " s; " + limits.lengthRule);
}

void CheckRate(const fs::path& path, int rate) {
    if (rate < 8000 || rate > 192000)
        Refuse(path, "has a sample rate of " + std::to_string(rate) +
                         " Hz; 8000 to 192000 Hz can be imported");
}

// Relies on the caller having checked info: one or two channels, more than 0 frames and a length
// within the limits, since the buffer is sized from the frame count in the header.
void ReadWithSndfile(SNDFILE* file, const SF_INFO& info, const fs::path& path, AudioFile& out) {
    const size_t frames = static_cast<size_t>(info.frames);
    std::vector<float> interleaved(frames * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    if (got <= 0)
        Refuse(path, std::string("cannot be decoded: ") + sf_strerror(file));
    // The decoder may deliver fewer frames than the header promised, so the sound is sized by what
    // was read.
    out.sound.Resize(static_cast<size_t>(got));
    for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
        const float l = interleaved[i * info.channels];
        out.sound.l[i] = l;
        // Frame i of a stereo file lies at 2i and 2i + 1; a mono file's one channel is copied to
        // both sides.
        out.sound.r[i] = info.channels == 2 ? interleaved[i * info.channels + 1] : l;
    }
}

void ReadWithMpg123(const fs::path& path, const AudioFileLimits& limits, AudioFile& out) {
    codec::PcmBuffer pcm;
    try {
        pcm = codec::DecodeMp3File(path.string());
    } catch (const codec::DecodeError& e) {
        // Refuse throws, so pcm is known to be filled after this block, and callers see a KitError
        // here too.
        Refuse(path, std::string("cannot be decoded as MP3: ") + e.what());
    }
    if (pcm.channels < 1 || pcm.channels > 2)
        Refuse(path, "has " + std::to_string(pcm.channels) +
                         " channels; mono and stereo can be imported");
    // The rate is checked before the length because the next line divides by it.
    CheckRate(path, pcm.sampleRate);
    CheckLength(path, static_cast<double>(pcm.Frames()) / pcm.sampleRate, limits);
    out.rate = pcm.sampleRate;
    out.channels = pcm.channels;
    out.format = "MP3";
    out.sampleFormat = "MPEG audio";
    const size_t frames = pcm.Frames();
    out.sound.Resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        // Scales 16-bit samples to floats from -1 up to just under 1: -32768 becomes -1.0 and
        // 16384 becomes 0.5.
        const float l = pcm.samples[i * pcm.channels] / 32768.0f;
        out.sound.l[i] = l;
        out.sound.r[i] = pcm.channels == 2 ? pcm.samples[i * 2 + 1] / 32768.0f : l;
    }
}

// Counts stretches of three or more full-scale samples in a row, on each side separately. One or
// two such samples may be an honest peak and are not counted.
size_t ClippedRuns(const Stereo& s) {
    size_t runs = 0;
    for (const std::vector<float>* side : {&s.l, &s.r}) {
        size_t run = 0;
        for (float v : *side) {
            // For 16-bit audio the threshold is met from 32736 upward, as 32736 / 32768 is about
            // 0.99902.
            if (std::fabs(v) >= 0.999f) {
                // Testing for exactly 3 counts a long run once: 1, 1, 1, 1, 0, 1, 1 gives one run.
                if (++run == 3)
                    ++runs;
            } else {
                run = 0;
            }
        }
    }
    return runs;
}

}  // namespace

std::string FormatOfName(const fs::path& path) {
    const std::string ext = Lower(path.extension().string());
    if (ext == ".wav" || ext == ".wave")
        return "WAV";
    if (ext == ".flac")
        return "FLAC";
    if (ext == ".ogg" || ext == ".oga")
        return "Ogg";
    if (ext == ".aif" || ext == ".aiff" || ext == ".aifc")
        return "AIFF";
    if (ext == ".mp3")
        return "MP3";
    // An unknown extension gives an empty name, which ReadAudioFile takes as nothing to compare.
    return "";
}

AudioFile ReadAudioFile(const fs::path& path, const AudioFileLimits& limits) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        Refuse(path, std::string("cannot be read: ") + std::strerror(errno));
    // Keeps folders, pipes and devices from being opened below; stat follows symbolic links, so a
    // link to a regular file passes.
    if (!S_ISREG(st.st_mode))
        Refuse(path, "is not a regular file");
    if (st.st_size == 0)
        Refuse(path, "is empty");
    if (static_cast<uintmax_t>(st.st_size) > limits.maxBytes)
        Refuse(path, "is " + std::to_string(static_cast<uintmax_t>(st.st_size) >> 20) +
                         " MB; a sound file may have " + std::to_string(limits.maxBytes >> 20) +
                         " MB at most");
    {
        // stat succeeds on a file the user may not read, so opening it here gives the system's
        // reason instead of a message about its format.
        std::ifstream probe(path, std::ios::binary);
        if (!probe)
            Refuse(path, std::string("cannot be read: ") + std::strerror(errno));
    }

    AudioFile out;
    SF_INFO info{};
    // The unique_ptr closes the handle on the throwing paths too, and does not call sf_close when
    // the open failed and it is null.
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info),
                                                     sf_close);
    // Some builds of libsndfile open MP3 files themselves; those are sent to the MP3 decoder as
    // well, so the result does not hang on the build.
    const bool sndfileMp3 = file && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    if (file && !sndfileMp3) {
        if (info.channels < 1 || info.channels > 2)
            Refuse(path, "has " + std::to_string(info.channels) +
                             " channels; mono and stereo files can be imported");
        CheckRate(path, info.samplerate);
        if (info.frames <= 0)
            Refuse(path, "holds no audio (0 frames)");
        CheckLength(path, static_cast<double>(info.frames) / info.samplerate, limits);
        out.rate = info.samplerate;
        out.channels = info.channels;
        out.format = MajorName(info.format);
        out.sampleFormat = SubtypeName(info.format);
        ReadWithSndfile(file.get(), info, path, out);
    } else {
        // With no handle, sf_strerror tells why the last open failed.
        const std::string why = file ? "" : sf_strerror(nullptr);
        file.reset();
        if (!sndfileMp3 && !LooksLikeMp3(path))
            Refuse(path,
                   "is not a sound file that can be read (WAV, FLAC, Ogg, AIFF or MP3): " + why);
        // An MP3's length is checked only after all of it is decoded, so its size is limited
        // beforehand to bound that work.
        if (static_cast<uintmax_t>(st.st_size) > limits.maxMp3Bytes)
            Refuse(path, "is an MP3 file of " +
                             std::to_string(static_cast<uintmax_t>(st.st_size) >> 20) +
                             " MB; more than ten minutes at any bit rate");
        ReadWithMpg123(path, limits, out);
    }
    if (out.sound.Frames() == 0)
        Refuse(path, "holds no audio (0 frames)");

    const std::string named = FormatOfName(path);
    // An MP3 named kick.wav is imported as MP3 with this warning.
    if (!named.empty() && named != out.format)
        out.warnings.push_back(path.filename().string() + ": holds " + out.format + " audio, not " +
                               named + " as its name says; imported as " + out.format);
    out.clippedRuns = ClippedRuns(out.sound);
    if (out.clippedRuns > 0)
        out.warnings.push_back(path.filename().string() + ": is clipped (" +
                               std::to_string(out.clippedRuns) +
                               " runs of samples at full scale); imported as it is");
    return out;
}

}  // namespace kits
