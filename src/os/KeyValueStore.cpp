/*
 * Keeps settings as key and value rows in an SQLite file, opened at the first use. The setters and
 * DeleteKey go through Write, and the getters and HasKey through Read; both take _mutex and ask
 * Conn for the connection. Conn opens or reopens the file through OpenAt, which moves a damaged or
 * foreign file aside or falls back to a database in memory. Writes report failure by throwing
 * StoreError, while reads log it and leave the caller's default in place.
 */
#include "os/KeyValueStore.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <system_error>

#include "core/Log.h"
#include "os/DataDir.h"

namespace os {
namespace {

// A failed SQLite call with its primary result code, so that corruption can be told
// apart from other failures.
class SqlError : public StoreError {
  public:
    SqlError(int code, const std::string& text, bool foreign = false)
        : StoreError(text), code(code), foreign(foreign) {}
    int code;
    bool foreign;  // a database of another shape: not ours to change
};

// Extended codes carry the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779 = 3 * 256 +
// 11, and masking gives 11, SQLITE_CORRUPT.
bool IsCorruption(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool IsLocked(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// How long an open waits for another process (a second instance, a tool) to let go of the
// database before the store falls back to memory.
constexpr int kBusyTimeoutMs = 2000;

std::string UtcStamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    // Fixed-width fields with the largest unit first, so the names of files moved aside sort by
    // time.
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

}  // namespace

// Owns one database handle and its four prepared statements. Pointers stay null until Open fills
// them, so an object abandoned halfway can still be destroyed.
struct KeyValueStore::Connection {
    sqlite3* db = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* has = nullptr;
    sqlite3_stmt* del = nullptr;

    ~Connection() {
        // Statements go before the handle they belong to; finalizing a null statement does
        // nothing.
        for (auto* s : {get, set, has, del})
            sqlite3_finalize(s);
        if (db)
            sqlite3_close_v2(db);
    }

    // Reads the handle's latest error message, so it has to be called before another SQLite call
    // replaces that text.
    [[noreturn]] void Fail(int code, const std::string& what) const {
        std::string text = what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
        throw SqlError(code, text);
    }

    void Exec(const char* sql) {
        char* err = nullptr;
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            // The message is copied first because SQLite allocated err and it must be freed before
            // the throw.
            std::string text = err ? err : sqlite3_errstr(rc);
            sqlite3_free(err);
            throw SqlError(rc, std::string(sql) + ": " + text);
        }
    }

    // Runs a statement that returns one text row and gives that text.
    std::string QueryText(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        if (rc != SQLITE_OK)
            Fail(rc, sql);
        std::string result;
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(stmt, 0);
            // Copied before the statement is finalized, which invalidates the column pointer. A
            // NULL value and a missing row both come out as an empty string.
            result = t ? reinterpret_cast<const char*>(t) : "";
        } else if (rc != SQLITE_DONE) {
            sqlite3_finalize(stmt);
            Fail(rc, sql);
        }
        sqlite3_finalize(stmt);
        return result;
    }

    // Our database holds the table settings(key TEXT PRIMARY KEY, value) (a later version
    // may add tables beside it); an empty one is ours to set up. Anything else (another
    // program's tables only, a settings table of another shape) is foreign: never written
    // into, never "repaired".
    void CheckSchema(const std::string& file) {
        const std::string tables = QueryText(
            "SELECT group_concat(name, ', ') FROM sqlite_master WHERE type = 'table' AND "
            "name NOT LIKE 'sqlite_%'");
        // Over no rows group_concat gives NULL, which QueryText turns into "": a new database
        // passes here and Open creates the table.
        if (tables.empty())
            return;
        const std::string ours = QueryText(
            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'settings'");
        if (ours != "1")
            throw SqlError(SQLITE_SCHEMA, file + " holds the tables " + tables + ", not settings",
                           true);
        // Joins the columns in table order with their place in the primary key. An additional
        // column would give "key:1,value:0,note:0" and be refused, so a change to the table in
        // Open must be matched here.
        const std::string columns = QueryText(
            "SELECT group_concat(name || ':' || pk, ',') FROM "
            "(SELECT name, pk FROM pragma_table_info('settings') ORDER BY cid)");
        if (columns != "key:1,value:0")
            throw SqlError(SQLITE_SCHEMA,
                           file + ": the settings table has the columns " + columns +
                               " (name:primary key), not key:1,value:0",
                           true);
    }

    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        // The persistent flag tells SQLite that the statement will be kept and reused for a long
        // time.
        int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK)
            Fail(rc, sql);
        return stmt;
    }

    // Gives a connection that is ready for use or throws SqlError, in which case the unique_ptr
    // closes whatever was opened. NOMUTEX means that the connection does no locking between
    // threads of its own; the store's _mutex has to serialize its use.
    static std::unique_ptr<Connection> Open(const std::string& file) {
        auto c = std::make_unique<Connection>();
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        int rc = sqlite3_open_v2(file.c_str(), &c->db, flags, nullptr);
        if (rc != SQLITE_OK)
            c->Fail(rc, "cannot open " + file);
        // From here on results may be extended codes, which is why IsCorruption and IsLocked mask
        // them.
        sqlite3_extended_result_codes(c->db, 1);
        // Another process (a second instance, a tool) may hold the write lock briefly.
        sqlite3_busy_timeout(c->db, kBusyTimeoutMs);
        // A database in memory starts empty and has no file to check, and it cannot use WAL.
        if (file != ":memory:") {
            // Read-only checks first: a damaged or foreign file is moved aside as it was.
            std::string check = c->QueryText("PRAGMA quick_check");
            if (check != "ok")
                throw SqlError(SQLITE_CORRUPT, "integrity check of " + file + ": " + check);
            c->CheckSchema(file);
            // WAL with a full sync at every commit: a write that returned is in the log
            // on disk, so neither a killed process nor a power cut loses it.
            std::string mode = c->QueryText("PRAGMA journal_mode=WAL");
            if (mode != "wal")
                throw SqlError(SQLITE_ERROR, "cannot switch " + file + " to WAL (" + mode + ")");
            c->Exec("PRAGMA synchronous=FULL");
        }
        // The value column has no declared type, so SQLite keeps each value in the type it was
        // bound with; the getters depend on that.
        c->Exec(
            "CREATE TABLE IF NOT EXISTS settings ("
            "key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID");
        // Preparing needs the table to exist, so this has to follow the CREATE.
        c->get = c->Prepare("SELECT value FROM settings WHERE key = ?1");
        // One statement covers both a new key and a changed value.
        c->set = c->Prepare(
            "INSERT INTO settings(key, value) VALUES(?1, ?2) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        c->has = c->Prepare("SELECT 1 FROM settings WHERE key = ?1");
        c->del = c->Prepare("DELETE FROM settings WHERE key = ?1");
        return c;
    }
};

namespace {

// Resets a statement when the operation that used it ends, however it ends.
struct StmtGuard {
    // Borrowed from the Connection, which finalizes it. The reset ends the statement's hold on the
    // database, and clearing the bindings drops the copied key and value.
    sqlite3_stmt* stmt;
    ~StmtGuard() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

void BindKey(sqlite3_stmt* stmt, std::string_view key) {
    // The key is parameter 1 in all four statements. Its size is passed because a string_view need
    // not end in a zero byte, and SQLITE_TRANSIENT makes SQLite take its own copy.
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// Moves a damaged or foreign database and its log aside under a time-stamped name
// (<file>.<why>-<UTC time>); gives the new name of the main file.
std::filesystem::path MoveAside(const std::filesystem::path& file, const char* why) {
    std::string base = file.string() + "." + why + "-" + UtcStamp();
    std::string target = base;
    std::error_code ec;
    // Two moves within one second would collide, so the second gets "-2" at the end, the next
    // "-3".
    for (int n = 2; std::filesystem::exists(target, ec); ++n)
        target = base + "-" + std::to_string(n);
    std::filesystem::rename(file, target, ec);
    if (ec && std::filesystem::exists(file)) {
        // Renaming failed: at least get the damaged file out of the way.
        std::filesystem::remove(file, ec);
    }
    // SQLite finds a log by the database name plus "-wal". Left behind, it would sit beside the
    // new database made under the old name, so it moves along with its own. The "-shm" file is an
    // index that SQLite can rebuild from the log.
    std::filesystem::path wal = file.string() + "-wal";
    if (std::filesystem::exists(wal, ec))
        std::filesystem::rename(wal, target + "-wal", ec);
    std::filesystem::remove(file.string() + "-shm", ec);
    return target;
}

}  // namespace

KeyValueStore& KeyValueStore::Instance() {
    // Created once, even with concurrent first callers, and not destroyed, so it stays usable
    // while other static objects are torn down at exit.
    static KeyValueStore* store = new KeyValueStore();
    return *store;
}

// This form asks DataDir for the location at each use, while the constructor below stays with the
// file it is given.
KeyValueStore::KeyValueStore() : _followDataDir(true) {}

KeyValueStore::KeyValueStore(std::filesystem::path file) : _file(std::move(file)) {}

KeyValueStore::~KeyValueStore() = default;

std::filesystem::path KeyValueStore::File() {
    std::lock_guard lock(_mutex);
    // Opening settles the path, so it comes first. An empty result means that the store is running
    // in memory.
    Conn();
    return _file;
}

// Closes the old connection, then tries the file. A foreign or corrupt file is moved aside and a
// new one is made in its place; with other errors, such as a lock, the file stays where it is and
// the store goes to memory. The caller holds _mutex.
void KeyValueStore::OpenAt(const std::filesystem::path& file) {
    _conn.reset();
    _file = file;
    try {
        _conn = Connection::Open(file.string());
        return;
    } catch (const SqlError& e) {
        // Open has thrown by now and closed its handle, so the file is no longer in use here when
        // it is moved.
        if (e.foreign) {
            std::filesystem::path aside = MoveAside(file, "foreign");
            core::Log::Errorf(
                "settings store {} is not a settings database of ours ({}); moved it aside "
                "to {}",
                file.string(), e.what(), aside.string());
        } else if (IsCorruption(e.code)) {
            std::filesystem::path aside = MoveAside(file, "corrupt");
            core::Log::Errorf("settings store {} is corrupt ({}); moved it aside to {}",
                              file.string(), e.what(), aside.string());
        } else {
            if (IsLocked(e.code))
                core::Log::Errorf(
                    "settings store {} is locked by another process (waited {} ms); using a "
                    "temporary store: settings changed in this run are not kept",
                    file.string(), kBusyTimeoutMs);
            else
                core::Log::Errorf(
                    "settings store {} cannot be opened ({}); using a temporary store",
                    file.string(), e.what());
            // An empty _file marks the store in memory; File and Recover rely on it.
            _file.clear();
            _conn = Connection::Open(":memory:");
            return;
        }
    }
    try {
        // A second and last try, now that the name is free. Another failure leads to memory rather
        // than to a further move.
        _conn = Connection::Open(file.string());
    } catch (const SqlError& e) {
        core::Log::Errorf("settings store {} cannot be created ({}); using a temporary store",
                          file.string(), e.what());
        _file.clear();
        _conn = Connection::Open(":memory:");
    }
}

// Gives the open connection, opening or switching files first if needed. The caller must hold
// _mutex and must not keep the reference across Recover or a later Conn call, since both can
// replace the connection.
KeyValueStore::Connection& KeyValueStore::Conn() {
    if (_followDataDir) {
        std::filesystem::path want;
        try {
            want = DataDir() / "settings.sqlite";
        } catch (const std::exception& e) {
            // With a connection already open, a failing DataDir changes nothing and the current
            // store stays in use.
            if (!_conn) {
                core::Log::Errorf("settings store unavailable ({}); using a temporary store",
                                  e.what());
                _file.clear();
                _conn = Connection::Open(":memory:");
            }
            return *_conn;
        }
        // After a fallback to memory the store stays there until the data directory
        // changes: retrying at every call would wait for a lock each time and lose what
        // the temporary store holds.
        if (!_conn || want != _wanted) {
            // Keeps the path asked for, while OpenAt may clear _file. After a fallback _file is
            // empty but _wanted still equals want, so the next call does not reopen.
            _wanted = want;
            OpenAt(want);
        }
    } else if (!_conn) {
        OpenAt(_file);
    }
    return *_conn;
}

// Replaces a store found corrupt while in use; the new one starts empty. The connection is closed
// before the file is moved, and the path is copied first because OpenAt may clear _file.
void KeyValueStore::Recover(const std::string& reason) {
    std::filesystem::path file = _file;
    _conn.reset();
    if (file.empty()) {
        _conn = Connection::Open(":memory:");
        return;
    }
    std::filesystem::path aside = MoveAside(file, "corrupt");
    core::Log::Errorf("settings store {} is corrupt ({}); moved it aside to {}", file.string(),
                      reason, aside.string());
    OpenAt(file);
}

// Runs one change, at most twice. Corruption on the first attempt moves the file aside and repeats
// the change on the new store; another error, or corruption again, is thrown as StoreError.
template <class Bind>
void KeyValueStore::Write(const char* what, std::string_view key, Bind bind) {
    std::lock_guard lock(_mutex);
    for (int attempt = 0;; ++attempt) {
        // Fetched anew in each round, since Recover has destroyed the earlier connection and its
        // statements.
        Connection& c = Conn();
        // The word picks the statement and also appears in the error message: "delete" takes the
        // DELETE, and other words take the upsert.
        sqlite3_stmt* stmt = std::string_view(what) == "delete" ? c.del : c.set;
        int rc;
        {
            // The inner block makes the guard reset the statement before Recover can finalize it.
            StmtGuard guard{stmt};
            BindKey(stmt, key);
            bind(stmt);
            rc = sqlite3_step(stmt);
        }
        if (rc == SQLITE_DONE)
            return;
        std::string text = sqlite3_errmsg(c.db);
        if (IsCorruption(rc) && attempt == 0) {
            Recover(text);
            continue;
        }
        throw StoreError("settings store: cannot " + std::string(what) + " \"" + std::string(key) +
                         "\": " + text);
    }
}

void KeyValueStore::SetInt(std::string_view key, int64_t value) {
    // Parameter 2 is the value; Write has already bound the key as parameter 1.
    Write("set", key, [value](sqlite3_stmt* s) { sqlite3_bind_int64(s, 2, value); });
}

void KeyValueStore::SetFloat(std::string_view key, double value) {
    Write("set", key, [value](sqlite3_stmt* s) { sqlite3_bind_double(s, 2, value); });
}

void KeyValueStore::SetString(std::string_view key, std::string_view value) {
    Write("set", key, [value](sqlite3_stmt* s) {
        // The length is given explicitly, so text with embedded zero bytes is stored whole.
        sqlite3_bind_text(s, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    });
}

void KeyValueStore::DeleteKey(std::string_view key) {
    // DELETE has no second parameter to bind. Deleting an absent key also ends in SQLITE_DONE and
    // counts as success.
    Write("delete", key, [](sqlite3_stmt*) {});
}

// Looks up one key and calls take with the row if there is one. When the key is absent or the read
// fails, take is not called, and that is how the callers' defaults survive.
template <class Take>
void KeyValueStore::Read(bool keyOnly, std::string_view key, Take take) {
    std::lock_guard lock(_mutex);
    try {
        Connection& c = Conn();
        sqlite3_stmt* stmt = keyOnly ? c.has : c.get;
        std::string error;
        int rc;
        {
            StmtGuard guard{stmt};
            BindKey(stmt, key);
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW)
                take(stmt);
            else if (rc != SQLITE_DONE)
                error = sqlite3_errmsg(c.db);
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            core::Log::Errorf("settings store: cannot read \"{}\": {}", key, error);
            // Unlike Write, this does not try again: the read yields the default and later calls
            // use the new, empty store.
            if (IsCorruption(rc))
                Recover(error);
        }
    } catch (const std::exception& e) {
        core::Log::Errorf("settings store: cannot read \"{}\": {}", key, e.what());
    }
}

int64_t KeyValueStore::GetInt(std::string_view key, int64_t defaultValue) {
    int64_t result = defaultValue;
    auto take = [&](sqlite3_stmt* s) {
        // The stored type must match exactly, with no conversion: after SetFloat(k, 2.0),
        // GetInt(k, 7) gives 7.
        if (sqlite3_column_type(s, 0) == SQLITE_INTEGER)
            result = sqlite3_column_int64(s, 0);
    };
    Read(false, key, take);
    return result;
}

double KeyValueStore::GetFloat(std::string_view key, double defaultValue) {
    double result = defaultValue;
    auto take = [&](sqlite3_stmt* s) {
        // An integer does not count as a float here: after SetInt(k, 3), GetFloat(k, 0.5) gives
        // 0.5.
        if (sqlite3_column_type(s, 0) == SQLITE_FLOAT)
            result = sqlite3_column_double(s, 0);
    };
    Read(false, key, take);
    return result;
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view defaultValue) {
    std::string result(defaultValue);
    auto take = [&](sqlite3_stmt* s) {
        if (sqlite3_column_type(s, 0) == SQLITE_TEXT) {
            const unsigned char* t = sqlite3_column_text(s, 0);
            int n = sqlite3_column_bytes(s, 0);
            // Copied inside the callback because the column pointer dies when the guard resets the
            // statement. The byte count keeps embedded zero bytes.
            result.assign(reinterpret_cast<const char*>(t), static_cast<size_t>(n));
        }
    };
    Read(false, key, take);
    return result;
}

bool KeyValueStore::HasKey(std::string_view key) {
    bool result = false;
    // A row is enough whatever type its value has, so HasKey can be true where a getter of another
    // type gives its default. A failed read gives false.
    auto take = [&](sqlite3_stmt*) { result = true; };
    Read(true, key, take);
    return result;
}

}  // namespace os
