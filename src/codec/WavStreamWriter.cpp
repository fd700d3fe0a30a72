/*
 * Streams float blocks into a 16-bit WAV file whose length is not known in advance. The
 * constructor writes a header for zero bytes of data, WriteFloat appends converted samples and
 * counts frames, and Close goes back to overwrite the header with the real sizes. A null _file
 * marks the writer as closed.
 */
#include "codec/WavStreamWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "codec/WavFile.h"
#include "codec/WavHeader.h"
#include "core/Log.h"

namespace codec {

WavStreamWriter::WavStreamWriter(const std::string& path, int rate, int channels)
    : _path(path), _rate(rate), _channels(channels) {
    if (rate < 1 || channels < 1 || channels > 8) {
        throw WavError("cannot write WAV file '" + path + "': invalid format");
    }
    // Only a regular file can take the header's final sizes at the end. A FIFO is opened
    // without waiting for a reader, and anything but a regular file is refused before it
    // is touched.
    struct stat st {};
    // A directory is let through so that open fails on it and the error carries the system's own
    // reason.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        throw WavError("cannot write WAV file '" + path + "': not a regular file");
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw WavError("cannot create WAV file '" + path + "': " + std::strerror(errno));
    }
    // Repeated on the descriptor, because the path may have come to name something else since the
    // stat.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw WavError("cannot write WAV file '" + path + "': not a regular file");
    }
    // Non-blocking mode was wanted only for the open. Old contents are cut here rather than by
    // O_TRUNC, once the file is known to be regular.
    if (::fcntl(fd, F_SETFL, 0) != 0 || ::ftruncate(fd, 0) != 0 ||
        (_file = ::fdopen(fd, "wb")) == nullptr) {
        const int err = errno;
        ::close(fd);
        throw WavError("cannot create WAV file '" + path + "': " + std::strerror(err));
    }
    const auto header = MakeWavHeader(rate, channels, 0);
    if (std::fwrite(header.data(), 1, header.size(), _file) != header.size()) {
        const int err = errno;
        // The destructor does not run when a constructor throws, so the file is closed here.
        std::fclose(_file);
        _file = nullptr;
        throw WavError("cannot write WAV file '" + path + "': " + std::strerror(err));
    }
}

WavStreamWriter::~WavStreamWriter() {
    try {
        // Close can throw, and an exception leaving a destructor would end the program, so the
        // error is only logged.
        Close();
    } catch (const std::exception& e) {
        core::Log::Error(e.what());
    }
}

void WavStreamWriter::WriteFloat(const float* interleaved, size_t frames) {
    if (_file == nullptr) {
        throw WavError("WAV file '" + _path + "' is closed");
    }
    const size_t samples = frames * static_cast<size_t>(_channels);
    // Checked before anything is written, so a refused block leaves the file as it was. Stereo
    // takes 4 bytes a frame, which allows 1073741814 frames.
    const uint64_t total = (_frames + frames) * static_cast<uint64_t>(_channels) * 2;
    if (total > kWavMaxDataBytes) {
        throw WavError("WAV file '" + _path + "' would pass the 4 GiB limit of the format");
    }
    _scratch.resize(samples * 2);
    for (size_t i = 0; i < samples; ++i) {
        const auto v = static_cast<uint16_t>(FloatToPcm16(interleaved[i]));
        _scratch[2 * i] = static_cast<uint8_t>(v & 0xff);
        _scratch[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    if (std::fwrite(_scratch.data(), 1, _scratch.size(), _file) != _scratch.size()) {
        throw WavError("cannot write WAV file '" + _path + "': " + std::strerror(errno));
    }
    // Advanced only after the full block was accepted, as Close derives the header's sizes from
    // it.
    _frames += frames;
}

void WavStreamWriter::Close() {
    if (_file == nullptr) {
        return;
    }
    std::FILE* file = _file;
    // Cleared first, so that after a throw below a second Close, such as the destructor's, does
    // nothing.
    _file = nullptr;
    const auto header =
        MakeWavHeader(_rate, _channels, _frames * static_cast<uint64_t>(_channels) * 2);
    // The new header has the same 44 bytes as the first one, so it replaces it without touching
    // the samples.
    const bool ok = std::fflush(file) == 0 && std::fseek(file, 0, SEEK_SET) == 0 &&
                    std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
                    std::fflush(file) == 0;
    const int err = errno;
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
        throw WavError("cannot write WAV file '" + _path + "': " + std::strerror(err));
    }
}

}  // namespace codec
