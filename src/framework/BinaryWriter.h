#pragma once
// Writes the fields of a saved object into the payload of a data-store record: fixed-width
// little-endian numbers, strings and blobs with a varint length (see docs/data.md).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

class BinaryWriter {
  public:
    void WriteBool(bool v);
    void WriteInt32(int32_t v);
    void WriteInt64(int64_t v);
    void WriteUInt64(uint64_t v);
    void WriteFloat(float v);
    void WriteDouble(double v);
    void WriteVarUInt(uint64_t v);  // LEB128
    void WriteString(std::string_view v);

    template <class T, class F>
    void WriteVector(const std::vector<T>& items, F writeItem) {
        WriteVarUInt(items.size());
        for (const auto& item : items)
            writeItem(*this, item);
    }

    const std::string& Bytes() const { return _bytes; }

  private:
    void Raw(const void* p, size_t n);
    std::string _bytes;
};

}  // namespace framework
