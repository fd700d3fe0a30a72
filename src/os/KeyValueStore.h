#pragma once
// The key/value settings store: small integer, float and string values by key, kept in
// settings.sqlite in the data directory. Every completed Set survives a crash of the
// process; a corrupt database, or one of a foreign schema, is moved aside and replaced by a
// fresh one; a database another process keeps locked gives a temporary in-memory store.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

namespace os {

class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class KeyValueStore {
  public:
    // The app's store: settings.sqlite in DataDir(). It follows the data directory: when
    // DataDir() changes (an override), the next call opens the store found there.
    static KeyValueStore& Instance();

    // A store on an explicit database file (tools, tests).
    explicit KeyValueStore(std::filesystem::path file);
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // Writes are durable when they return; they throw StoreError when the value could not
    // be stored. Reads never throw: a missing key, a value of another kind or a read
    // failure (logged) gives the default.
    void SetInt(std::string_view key, int64_t value);
    int64_t GetInt(std::string_view key, int64_t defaultValue = 0);
    void SetFloat(std::string_view key, double value);
    double GetFloat(std::string_view key, double defaultValue = 0.0);
    void SetString(std::string_view key, std::string_view value);
    std::string GetString(std::string_view key, std::string_view defaultValue = {});
    bool HasKey(std::string_view key);
    void DeleteKey(std::string_view key);

    // The database file in use (empty path: an in-memory fallback after an open failure).
    std::filesystem::path File();

  private:
    struct Connection;
    KeyValueStore();  // follows DataDir()

    Connection& Conn();  // opens or re-targets the connection; caller holds _mutex
    void OpenAt(const std::filesystem::path& file);
    void Recover(const std::string& reason);
    template <class Take>
    void Read(bool keyOnly, std::string_view key, Take take);
    template <class Bind>
    void Write(const char* what, std::string_view key, Bind bind);

    std::mutex _mutex;
    bool _followDataDir = false;
    std::filesystem::path _file;
    std::filesystem::path _wanted;  // the file a store that follows DataDir() was asked to open
    std::unique_ptr<Connection> _conn;
};

}  // namespace os
