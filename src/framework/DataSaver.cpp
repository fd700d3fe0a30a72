/*
 * Turns a serialised payload into a checksummed record file under the data directory, and back.
 * For a save, PathFor vets the path and builds the file name, then WriteRecord frames the payload
 * with EncodeRecord and swaps the finished file into place. For a load, ReadRecord takes in the
 * whole file and DecodeRecord checks it before handing back the payload. Failures leave as
 * exceptions, and the object cache is not touched here.
 */
#include "framework/DataSaver.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "os/DataDir.h"

namespace framework {
namespace {

constexpr char kMagic[4] = {'L', 'G', 'D', 'S'};
constexpr uint8_t kVersion = 1;
// Type names and payloads larger than this are damage, not data.
constexpr uint64_t kMaxTypeName = 4096;
constexpr uint64_t kMaxPayload = uint64_t{1} << 30;

// Runs the reflected CRC-32 over a and then b as one stream, so callers need not join them. The
// table is built on the first call and holds the result of eight shifts for each byte value.
uint32_t Crc32(std::string_view a, std::string_view b) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (std::string_view part : {a, b}) {
        for (char ch : part)
            crc = table[(crc ^ static_cast<uint8_t>(ch)) & 0xff] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace

void DataSaver::CheckPath(const std::string& path) {
    // The data directory is followed directly by the path, so the path must start with
    // the separator, and no ".." may lead out of the directory again.
    bool inside = !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos;
    for (size_t start = 0; inside && start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        // Whole components are compared: "/a/../b" splits into "", "a", ".." and "b" and fails at
        // the third, while "/a..b" passes.
        if (path.compare(start, end - start, "..") == 0)
            inside = false;
        start = end + 1;
    }
    if (inside)
        return;
    // Shown with control characters escaped, so the message stays one readable line.
    std::string shown;
    // Unsigned, so bytes from 0x80 up, as in UTF-8 text, are not taken for control characters; a
    // newline is shown as \x0a.
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f) {
            static const char* kHex = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 15];
        } else {
            shown += static_cast<char>(c);
        }
    }
    throw std::invalid_argument("DataSaver: the path \"" + shown +
                                "\" must start with \"/\" and stay inside the data directory "
                                "(no \"..\")");
}

// For "/slot1" and a type game::Player this gives the data directory followed by "/slot1_Player".
std::string DataSaver::PathFor(const std::string& path, std::type_index type) {
    CheckPath(path);
    return os::DataDir().string() + path + "_" + ShortTypeName(type);
}

// Layout: magic, version byte, name length and name, payload length and payload, then four
// checksum bytes. A one-letter name with a three-byte payload takes 5 + 2 + 4 + 4 = 15 bytes.
// DecodeRecord must read the same order.
std::string DataSaver::EncodeRecord(const std::string& typeName, const std::string& payload) {
    BinaryWriter w;
    std::string out(kMagic, sizeof kMagic);
    out.push_back(static_cast<char>(kVersion));
    w.WriteString(typeName);
    w.WriteVarUInt(payload.size());
    out += w.Bytes();
    out += payload;
    BinaryWriter crc;
    crc.WriteInt32(static_cast<int32_t>(Crc32(typeName, payload)));
    out += crc.Bytes();
    return out;
}

std::string DataSaver::DecodeRecord(std::string_view bytes, const std::string& typeName,
                                    const std::string& source) {
    // The size test comes first because the version is read from bytes[4] below.
    if (bytes.size() < 5 || bytes.substr(0, 4) != std::string_view(kMagic, 4))
        throw DataFormatError(source + ": not a data store record");
    if (static_cast<uint8_t>(bytes[4]) != kVersion)
        throw DataFormatError(source + ": unknown record version " +
                              std::to_string(static_cast<uint8_t>(bytes[4])));
    std::string stored, payload;
    uint32_t crc = 0;
    try {
        BinaryReader r(bytes.substr(5));
        uint64_t nameLen = r.ReadVarUInt();
        // Checked before ReadBytes, so a damaged length is refused before it is used to read
        // anything.
        if (nameLen > kMaxTypeName)
            throw DataFormatError("damaged record header");
        stored = r.ReadBytes(nameLen);
        uint64_t payloadLen = r.ReadVarUInt();
        if (payloadLen > kMaxPayload)
            throw DataFormatError("damaged record header");
        payload = r.ReadBytes(payloadLen);
        crc = static_cast<uint32_t>(r.ReadInt32());
    } catch (const DataFormatError& e) {
        throw DataFormatError(source + ": truncated or damaged record (" + e.what() + ")");
    }
    // Compared before the type name, so a corrupted name is reported as damage and not as a record
    // of another type.
    if (crc != Crc32(stored, payload))
        throw DataFormatError(source + ": record checksum mismatch");
    if (stored != typeName)
        throw DataFormatError(source + " holds a " + stored + ", not a " + typeName);
    return payload;
}

void DataSaver::WriteRecord(const std::string& file, const std::string& typeName,
                            const std::string& payload) {
    std::string record = EncodeRecord(typeName, payload);
    // Written to a temporary name and renamed over the file once it is complete and on
    // disk, so an interrupted save leaves the previous record as it was.
    const std::string temp = file + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("DataSaver: cannot open " + temp + ": " + strerror(errno));
    size_t done = 0;
    int error = 0;
    while (done < record.size()) {
        // write may take only part of the data, so done advances by what was accepted and the loop
        // sends the rest; an interrupted call is simply repeated.
        ssize_t n = ::write(fd, record.data() + done, record.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The contents must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    // Runs even after a failure, to release the descriptor, but keeps the earlier error for the
    // message.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temp.c_str(), file.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.c_str());
        throw std::runtime_error("DataSaver: cannot write " + file + ": " + strerror(error));
    }
    // The rename itself lasts once the directory is on disk too.
    const std::string dir = std::filesystem::path(file).parent_path().string();
    int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new record is already in place, so a failure here is not reported.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

std::string DataSaver::ReadRecord(const std::string& file, const std::string& typeName) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("DataSaver: cannot open " + file + ": " + strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("DataSaver: cannot read " + file);
    return DecodeRecord(bytes, typeName, file);
}

}  // namespace framework
