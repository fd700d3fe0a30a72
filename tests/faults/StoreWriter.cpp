// faults_store_writer: the settings stores under kills. The kill tests run it as
//   faults_store_writer write DIR        writes the key/value store and a DataSaver file
//                                        of DIR over and over until it is killed;
//   faults_store_writer check DIR        opens both as the app would and checks them
//                                        (SQLite integrity_check, the values consistent,
//                                        the DataSaver record whole); exit 0 when sound;
//   faults_store_writer set DIR KEY VAL  stores one value (a test's set-up).

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "framework/DataSaver.h"
#include "os/DataDir.h"
#include "os/KeyValueStore.h"

namespace {

// What each write stores: a counter and a payload whose length and bytes follow it, so a
// record mixed from two writes cannot pass for a whole one.
struct Tally {
    int64_t n = 0;
    std::string payload;
    void Serialize(framework::BinaryWriter& w) const {
        w.WriteInt64(n);
        w.WriteString(payload);
    }
    void Deserialize(framework::BinaryReader& r) {
        n = r.ReadInt64();
        payload = r.ReadString();
    }
};

std::string PayloadFor(int64_t n) {
    return std::string(static_cast<size_t>(100 + (n * 7919) % 4000),
                       static_cast<char>('a' + n % 26));
}

int Write(const std::filesystem::path& dir) {
    auto& store = os::KeyValueStore::Instance();
    auto& saver = framework::DataSaver::Instance();
    // Counting on from the last round, so every value stored is one of this count's.
    for (int64_t n = store.GetInt("faults_counter", 0) + 1;; ++n) {
        store.SetString("faults_blob_" + std::to_string(n % 20), PayloadFor(n));
        store.SetInt("faults_counter", n);
        saver.Save("/faults", Tally{n, PayloadFor(n)});
    }
    (void)dir;
}

int Check(const std::filesystem::path& dir) {
    const std::string file = (dir / "settings.sqlite").string();
    if (std::filesystem::exists(file)) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            std::printf("cannot open %s: %s\n", file.c_str(), sqlite3_errmsg(db));
            return 1;
        }
        sqlite3_stmt* st = nullptr;
        std::string result = "no answer";
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
        if (result != "ok") {
            std::printf("integrity_check of %s: %s\n", file.c_str(), result.c_str());
            return 1;
        }
    }
    auto& store = os::KeyValueStore::Instance();
    const int64_t counter = store.GetInt("faults_counter", 0);
    for (int64_t k = 0; k < 20; ++k) {
        const std::string key = "faults_blob_" + std::to_string(k);
        if (!store.HasKey(key))
            continue;
        const std::string value = store.GetString(key, "");
        // Each blob is the payload of some write n with n % 20 == k (at most one past the
        // counter: the blob is written first), whole.
        bool whole = false;
        for (int64_t n = k; n <= counter + 1 && !whole; n += 20)
            whole = value == PayloadFor(n);
        if (!whole) {
            std::printf("%s holds %zu bytes that no write stored\n", key.c_str(), value.size());
            return 1;
        }
    }
    const bool saved = std::filesystem::exists(dir / "faults_Tally");
    auto tally = framework::DataSaver::Instance().Load<Tally>("/faults", false);
    if (saved && !tally) {
        std::printf("the DataSaver file %s does not load\n", (dir / "faults_Tally").c_str());
        return 1;
    }
    if (tally && tally->payload != PayloadFor(tally->n)) {
        std::printf("the DataSaver record %lld is not the one saved\n",
                    static_cast<long long>(tally->n));
        return 1;
    }
    std::printf("stores sound: counter %lld, DataSaver record %lld\n",
                static_cast<long long>(counter), static_cast<long long>(tally ? tally->n : 0));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: faults_store_writer write|check|set DIR [KEY VALUE]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::filesystem::path dir = argv[2];
    os::SetDataDirOverride(dir);
    try {
        if (mode == "write")
            return Write(dir);
        if (mode == "check")
            return Check(dir);
        if (mode == "set" && argc == 5) {
            os::KeyValueStore::Instance().SetString(argv[3], argv[4]);
            return 0;
        }
    } catch (const std::exception& e) {
        std::printf("faults_store_writer %s: %s\n", mode.c_str(), e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: faults_store_writer write|check|set DIR [KEY VALUE]\n");
    return 2;
}
