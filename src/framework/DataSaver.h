#pragma once
// The binary data store: Save<T> writes a whole object to a file of the data directory
// named from the caller's path and T's short name, Load<T> reads it back; the object
// last saved per type is cached in memory and served by Load without reading any file.
// A save replaces the file atomically; records are self-delimiting (docs/data.md), so
// trailing bytes behind a record are ignored. Main thread.

#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "core/Log.h"
#include "framework/DataTraits.h"
#include "framework/Singleton.h"
#include "framework/TypeName.h"

namespace framework {

class DataSaver : public Singleton<DataSaver> {
  public:
    // Throws on any failure to serialise, open or write; the cache is then unchanged.
    template <Saveable T>
    void Save(const std::string& path, std::shared_ptr<T> data) {
        if (!data)
            throw std::invalid_argument("DataSaver.Save: no " + ShortTypeName<T>() + " to save");
        BinaryWriter payload;
        DataTraits<T>::Write(payload, *data);
        WriteRecord(PathFor(path, typeid(T)), FullTypeName<T>(), payload.Bytes());
        cash[std::type_index(typeid(T))] = std::move(data);
    }
    template <Saveable T>
    void Save(const std::string& path, const T& data) {
        Save(path, std::make_shared<T>(data));
    }

    // The cached object of T if there is one (whatever the path); otherwise the object in
    // the file. A missing or unreadable file is logged and gives a new T when notNull is
    // set, else null. Never throws.
    template <Saveable T>
    std::shared_ptr<T> Load(const std::string& path, bool notNull) {
        auto it = cash.find(std::type_index(typeid(T)));
        if (it != cash.end())
            return std::static_pointer_cast<T>(it->second);
        try {
            std::string payload = ReadRecord(PathFor(path, typeid(T)), FullTypeName<T>());
            BinaryReader reader(payload);
            auto value = std::make_shared<T>(DataTraits<T>::Read(reader));
            reader.ExpectEnd();
            return value;
        } catch (const std::exception& e) {
            core::Log::Exception(e);
        }
        return notNull ? std::make_shared<T>() : nullptr;
    }

    // The file of (path, type): the data directory immediately followed by path, "_" and
    // the type's short name. The path starts with "/" and has no ".." part; any other
    // path throws std::invalid_argument.
    static std::string PathFor(const std::string& path, std::type_index type);

    // Record framing, exposed for tests and tools.
    static std::string EncodeRecord(const std::string& typeName, const std::string& payload);
    // Decodes the record at the start of `bytes` (trailing bytes are ignored).
    static std::string DecodeRecord(std::string_view bytes, const std::string& typeName,
                                    const std::string& source);

  private:
    friend class Singleton<DataSaver>;
    DataSaver() = default;

    static void CheckPath(const std::string& path);
    static void WriteRecord(const std::string& file, const std::string& typeName,
                            const std::string& payload);
    static std::string ReadRecord(const std::string& file, const std::string& typeName);

    std::unordered_map<std::type_index, std::shared_ptr<void>> cash;
};

}  // namespace framework
