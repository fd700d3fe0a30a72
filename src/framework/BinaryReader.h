#pragma once
// Reads the fields of a saved object back from a record's payload; every read is bounds
// checked and a short or malformed payload throws DataFormatError.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

class DataFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class BinaryReader {
  public:
    explicit BinaryReader(std::string_view bytes) : _bytes(bytes) {}

    bool ReadBool();
    int32_t ReadInt32();
    int64_t ReadInt64();
    uint64_t ReadUInt64();
    float ReadFloat();
    double ReadDouble();
    uint64_t ReadVarUInt();
    std::string ReadString();
    std::string ReadBytes(uint64_t n);

    template <class T, class F>
    std::vector<T> ReadVector(F readItem) {
        uint64_t n = ReadVarUInt();
        // Every item takes at least one byte: a count beyond the rest is damage.
        if (n > Remaining())
            throw DataFormatError("vector length " + std::to_string(n) + " exceeds the data");
        std::vector<T> items;
        items.reserve(static_cast<size_t>(n));
        for (uint64_t i = 0; i < n; ++i)
            items.push_back(readItem(*this));
        return items;
    }

    size_t Remaining() const { return _bytes.size() - _pos; }
    // Throws unless every byte was read.
    void ExpectEnd() const;

  private:
    void Raw(void* p, size_t n);
    std::string_view _bytes;
    size_t _pos = 0;
};

}  // namespace framework
