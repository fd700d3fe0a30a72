// Records of the binary data store (files of the data directory): the record framing and
// a payload read field by field as DataSaver::Load reads it. Every fault must be a
// DataFormatError or std::runtime_error, never a crash or an unbounded allocation.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "framework/BinaryReader.h"
#include "framework/DataSaver.h"

namespace {

// An object with every kind of field the writer has, nested one level.
struct Item {
    std::string name;
    double value = 0;
    std::vector<int64_t> counts;
};

struct Saved {
    bool flag = false;
    int32_t small = 0;
    uint64_t big = 0;
    float ratio = 0;
    std::string text;
    std::vector<Item> items;
};

Saved ReadSaved(framework::BinaryReader& r) {
    Saved s;
    s.flag = r.ReadBool();
    s.small = r.ReadInt32();
    s.big = r.ReadUInt64();
    s.ratio = r.ReadFloat();
    s.text = r.ReadString();
    s.items = r.ReadVector<Item>([](framework::BinaryReader& in) {
        Item item;
        item.name = in.ReadString();
        item.value = in.ReadDouble();
        item.counts =
            in.ReadVector<int64_t>([](framework::BinaryReader& c) { return c.ReadInt64(); });
        return item;
    });
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const std::string payload =
            framework::DataSaver::DecodeRecord(bytes, "fuzz::Saved", "fuzz_Saved");
        if (payload.size() > size)
            fuzz::Broken("payload longer than the record");
        framework::BinaryReader reader(payload);
        ReadSaved(reader);
        reader.ExpectEnd();
    } catch (const std::runtime_error&) {
    }
    // The payload reader on its own too, so mutations need not get through the framing.
    try {
        framework::BinaryReader reader(bytes);
        ReadSaved(reader);
    } catch (const framework::DataFormatError&) {
    }
    return 0;
}
