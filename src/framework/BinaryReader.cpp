/*
 * Decodes a payload front to back through one cursor, _pos, which a failed length check leaves
 * unmoved. Fields carry no tags, so callers must read them in the order they were written and
 * finish with ExpectEnd to catch leftovers.
 */
#include "framework/BinaryReader.h"

#include <cstring>

namespace framework {

void BinaryReader::Raw(void* p, size_t n) {
    if (n > Remaining())
        throw DataFormatError("unexpected end of data (" + std::to_string(n) + " bytes wanted, " +
                              std::to_string(Remaining()) + " left)");
    // memcpy copes with unaligned fields; numbers are taken in the host's byte order.
    std::memcpy(p, _bytes.data() + _pos, n);
    _pos += n;
}

bool BinaryReader::ReadBool() {
    uint8_t b = 0;
    Raw(&b, 1);
    if (b > 1)
        throw DataFormatError("bad boolean byte " + std::to_string(b));
    return b == 1;
}
int32_t BinaryReader::ReadInt32() {
    int32_t v;
    Raw(&v, sizeof v);
    return v;
}
int64_t BinaryReader::ReadInt64() {
    int64_t v;
    Raw(&v, sizeof v);
    return v;
}
uint64_t BinaryReader::ReadUInt64() {
    uint64_t v;
    Raw(&v, sizeof v);
    return v;
}
float BinaryReader::ReadFloat() {
    float v;
    Raw(&v, sizeof v);
    return v;
}
double BinaryReader::ReadDouble() {
    double v;
    Raw(&v, sizeof v);
    return v;
}

// Seven bits per byte, lowest group first, the high bit meaning more follow: 0xAC 0x02 gives 44 +
// (2 << 7) = 300. A tenth byte that still has it set throws.
uint64_t BinaryReader::ReadVarUInt() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        uint8_t b = 0;
        Raw(&b, 1);
        v |= static_cast<uint64_t>(b & 0x7f) << shift;
        if (!(b & 0x80))
            return v;
    }
    throw DataFormatError("varint longer than 64 bits");
}

std::string BinaryReader::ReadString() {
    return ReadBytes(ReadVarUInt());
}

std::string BinaryReader::ReadBytes(uint64_t n) {
    // Compared as 64 bits before the cast to size_t, so a damaged length can neither be truncated
    // nor cause a huge allocation.
    if (n > Remaining())
        throw DataFormatError("length " + std::to_string(n) + " exceeds the data (" +
                              std::to_string(Remaining()) + " bytes left)");
    std::string s(_bytes.substr(_pos, static_cast<size_t>(n)));
    _pos += static_cast<size_t>(n);
    return s;
}

void BinaryReader::ExpectEnd() const {
    if (Remaining() != 0)
        throw DataFormatError(std::to_string(Remaining()) + " unread bytes after the object");
}

}  // namespace framework
