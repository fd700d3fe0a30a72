/*
 * Appends values to a growing byte string by copying their in-memory bytes, which the assertion
 * below guarantees are little-endian.
 */
#include "framework/BinaryWriter.h"

#include <bit>
#include <cstring>

namespace framework {

static_assert(std::endian::native == std::endian::little, "the data store assumes little endian");

void BinaryWriter::Raw(const void* p, size_t n) {
    _bytes.append(static_cast<const char*>(p), n);
}

void BinaryWriter::WriteBool(bool v) {
    uint8_t b = v ? 1 : 0;
    Raw(&b, 1);
}
void BinaryWriter::WriteInt32(int32_t v) {
    Raw(&v, sizeof v);
}
void BinaryWriter::WriteInt64(int64_t v) {
    Raw(&v, sizeof v);
}
void BinaryWriter::WriteUInt64(uint64_t v) {
    Raw(&v, sizeof v);
}
void BinaryWriter::WriteFloat(float v) {
    Raw(&v, sizeof v);
}
void BinaryWriter::WriteDouble(double v) {
    Raw(&v, sizeof v);
}

// Emits seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes
// 0xAC 0x02. Zero still writes one byte.
void BinaryWriter::WriteVarUInt(uint64_t v) {
    do {
        uint8_t b = v & 0x7f;
        v >>= 7;
        if (v)
            b |= 0x80;
        Raw(&b, 1);
    } while (v);
}

void BinaryWriter::WriteString(std::string_view v) {
    WriteVarUInt(v.size());
    Raw(v.data(), v.size());
}

}  // namespace framework
