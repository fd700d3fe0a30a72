// The data directory and the settings store against an environment that does not give
// what they expect: no HOME, a data directory that is no directory, a database of another
// program, a database another connection keeps locked.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "core/Log.h"
#include "os/DataDir.h"
#include "os/KeyValueStore.h"
#include "support/EnvGuard.h"
#include "support/ParamName.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using core::LogCapture;
using core::LogLevel;
using os::KeyValueStore;

using testsupport::EnvGuard;

std::string PasswdHome() {
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

// Without a usable HOME the user's home comes from the password database; a relative
// XDG_DATA_HOME is no base directory and is passed over.
struct HomeCase {
    const char* name;
    std::optional<std::string> xdg, home;
};

class DataDirWithoutHome : public ::testing::TestWithParam<HomeCase> {};

TEST_P(DataDirWithoutHome, FallsBackToThePasswordDatabase) {
    const std::string home = PasswdHome();
    if (home.empty() || home.front() != '/')
        GTEST_SKIP() << "this user has no home directory in the password database";
    EnvGuard env;
    env.Set("LOOPGRID_DATA_DIR", std::nullopt);
    env.Set("XDG_DATA_HOME", GetParam().xdg);
    env.Set("HOME", GetParam().home);
    EXPECT_EQ(os::DataDirFromEnvironment(), fs::path(home) / ".local/share/loopgrid");
}

INSTANTIATE_TEST_SUITE_P(Cases, DataDirWithoutHome,
                         ::testing::Values(HomeCase{"no HOME", std::nullopt, std::nullopt},
                                           HomeCase{"empty HOME", std::nullopt, ""},
                                           HomeCase{"relative HOME", std::nullopt, "not/absolute"},
                                           HomeCase{"relative XDG and no HOME", "relative/xdg",
                                                    std::nullopt}),
                         [](const auto& info) { return testsupport::ParamName(info.param.name); });

TEST(DataDirFaults, ADataDirectoryThatIsAFileIsAClearError) {
    testsupport::TempDir tmp;
    std::ofstream(tmp / "file") << "x";
    os::SetDataDirOverride(tmp / "file");
    try {
        os::DataDir();
        ADD_FAILURE() << "a file was taken for the data directory";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((tmp / "file").string()), std::string::npos)
            << e.what();
    }
    os::SetDataDirOverride({});
}

void Sql(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> Aside(const fs::path& dir, const std::string& why) {
    std::vector<fs::path> found;
    for (auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("settings.sqlite." + why + "-", 0) == 0 &&
            name.find("-wal") == std::string::npos)
            found.push_back(e.path());
    }
    return found;
}

// A database that is not ours is moved aside whole, as a corrupt one is, and a fresh
// store takes its place; one of ours with a table more (a later version) is kept.
struct SchemaCase {
    const char* name;
    const char* sql;
    bool foreign;
};

class StoreSchema : public ::testing::TestWithParam<SchemaCase> {};

TEST_P(StoreSchema, AForeignDatabaseIsMovedAsideNeverRepaired) {
    testsupport::TempDir dir;
    const fs::path file = dir / "settings.sqlite";
    Sql(file, GetParam().sql);
    const std::string before = ReadAll(file);

    LogCapture log;
    {
        KeyValueStore store(file);
        store.SetString("fresh", "yes");
        EXPECT_EQ(store.GetString("fresh"), "yes");
        EXPECT_EQ(store.File(), file);
    }
    const auto aside = Aside(dir.Path(), "foreign");
    if (GetParam().foreign) {
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(ReadAll(aside[0]) == before) << "the foreign database was changed";
        EXPECT_TRUE(log.ContainsSubstring("settings store " + file.string() +
                                          " is not a settings database of ours"));
        EXPECT_TRUE(log.ContainsSubstring("moved it aside to " + aside[0].string()));
    } else {
        EXPECT_TRUE(aside.empty());
        EXPECT_TRUE(log.Texts(LogLevel::Error).empty());
    }
    KeyValueStore reopened(file);
    EXPECT_EQ(reopened.GetString("fresh"), "yes");
    EXPECT_EQ(reopened.GetString("kept", "none"), GetParam().foreign ? "none" : "old");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreSchema,
    ::testing::Values(
        SchemaCase{"another program's tables",
                   "CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT);"
                   "INSERT INTO users VALUES(1, 'ann');",
                   true},
        SchemaCase{"settings of other columns",
                   "CREATE TABLE settings(id INTEGER PRIMARY KEY, name TEXT);"
                   "INSERT INTO settings VALUES(1, 'x');",
                   true},
        SchemaCase{"settings without a primary key",
                   "CREATE TABLE settings(key TEXT, value);"
                   "INSERT INTO settings VALUES('kept', 'old');",
                   true},
        SchemaCase{"ours with a later table",
                   "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
                   "INSERT INTO settings VALUES('kept', 'old');"
                   "CREATE TABLE history(at INTEGER);",
                   false}),
    [](const auto& info) { return testsupport::ParamName(info.param.name); });

// A store another connection keeps locked (SQLite locks a file the same way for another
// connection of this process as for another process): the store waits a bounded time,
// says so once, and works on in memory without losing what it is given.
TEST(StoreLocked, FallsBackToMemoryOnceAndKeepsItsValues) {
    testsupport::TempDir dir;
    const fs::path file = dir / "settings.sqlite";
    Sql(file, "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;");
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    EnvGuard env;
    env.Set("LOOPGRID_DATA_DIR", dir.Str());
    LogCapture log;
    KeyValueStore& store = KeyValueStore::Instance();
    store.SetInt("a", 1);
    store.SetInt("b", 2);
    EXPECT_EQ(store.GetInt("a"), 1);
    EXPECT_EQ(store.GetInt("b"), 2);
    EXPECT_TRUE(store.File().empty());
    int locked = 0;
    for (const auto& text : log.Texts(LogLevel::Error))
        locked += text.find("is locked by another process") != std::string::npos;
    EXPECT_EQ(locked, 1);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // Another data directory is a new start.
    testsupport::TempDir other;
    env.Set("LOOPGRID_DATA_DIR", other.Str());
    store.SetInt("c", 3);
    EXPECT_EQ(store.File(), other / "settings.sqlite");
}

}  // namespace
