/*
 * Exercises the SQLite settings store: typed values, awkward keys, reopening, two processes on one
 * file, a kill in mid-write, damaged files and a location that can't be opened. The parent tests
 * run tests of this same binary as child processes and hand them the database path, and for the
 * kill test a pipe descriptor, through environment variables. The corruption tests damage a file,
 * keep its bytes, then open a store on it and compare what was moved aside.
 */
#include "os/KeyValueStore.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "core/Log.h"
#include "os/DataDir.h"
#include "os/TestChild.h"
#include "support/TempDir.h"

namespace {

using core::LogCapture;
using core::LogLevel;
using os::KeyValueStore;

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::filesystem::path> CorruptCopies(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> found;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        // Searching backwards from position 0 can match only at the start of the name. A
        // write-ahead log set aside with its database has -wal in its name and is skipped, so one
        // damaged store counts as one copy.
        if (name.rfind("settings.sqlite.corrupt-", 0) == 0 &&
            name.find("-wal") == std::string::npos)
            found.push_back(e.path());
    }
    return found;
}

TEST(KeyValueStore, StoresEachKindOfValueUnderItsKey) {
    testsupport::TempDir dir;
    KeyValueStore store(dir / "settings.sqlite");
    store.SetInt("count", 42);
    // Too large for 32 bits, so a store that narrowed its integers would fail here.
    store.SetInt("big", int64_t{1} << 40);
    store.SetFloat("volume", 0.75);
    store.SetString("name", "My Jam");
    store.SetString("empty", "");

    EXPECT_EQ(store.GetInt("count"), 42);
    EXPECT_EQ(store.GetInt("big"), int64_t{1} << 40);
    EXPECT_DOUBLE_EQ(store.GetFloat("volume"), 0.75);
    EXPECT_EQ(store.GetString("name"), "My Jam");
    // The stored empty string must be told apart from a missing key: the key exists, and reading
    // it gives "" and not the fallback.
    EXPECT_TRUE(store.HasKey("empty"));
    EXPECT_EQ(store.GetString("empty", "fallback"), "");

    // Missing keys and values of another kind give the default.
    EXPECT_EQ(store.GetInt("missing", -1), -1);
    EXPECT_EQ(store.GetInt("name", -2), -2);
    // No conversion between kinds: "count" holds the integer 42, yet reading it as a float gives
    // the default 9.5 and not 42.0.
    EXPECT_DOUBLE_EQ(store.GetFloat("count", 9.5), 9.5);
    EXPECT_EQ(store.GetString("volume", "d"), "d");
    EXPECT_FALSE(store.HasKey("missing"));
}

TEST(KeyValueStore, OverwritesAndDeletes) {
    testsupport::TempDir dir;
    KeyValueStore store(dir / "settings.sqlite");
    store.SetInt("k", 1);
    store.SetString("k", "now a string");
    EXPECT_EQ(store.GetString("k"), "now a string");
    // A key holds one value of one kind. The string replaced the integer 1, so reading an integer
    // gives the default 7.
    EXPECT_EQ(store.GetInt("k", 7), 7);
    store.DeleteKey("k");
    EXPECT_FALSE(store.HasKey("k"));
    store.DeleteKey("never-there");  // no error
    EXPECT_FALSE(store.HasKey("never-there"));
}

TEST(KeyValueStore, KeysAreDataNeverSql) {
    testsupport::TempDir dir;
    KeyValueStore store(dir / "settings.sqlite");
    // Quotes, SQL text, wildcard characters, non-ASCII letters and an embedded NUL. The last key
    // needs its length given, 10 + 1 + 6 = 17, because building it from the literal alone would
    // stop at the NUL.
    const std::vector<std::string> keys = {"reclen_a'; DROP TABLE settings; --",
                                           "reclen_\"quoted\"", "reclen_%_*?", "reclen_Ünïcødé ♫",
                                           std::string("reclen_nul\0inside", 17)};
    for (size_t i = 0; i < keys.size(); ++i)
        store.SetInt(keys[i], static_cast<int64_t>(i) + 100);
    // Reads only after all the writes, so two keys that ended up as one would show as a wrong
    // number.
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(store.GetInt(keys[i], -1), static_cast<int64_t>(i) + 100);
    }
    // A prefix of a key is another key.
    EXPECT_FALSE(store.HasKey("reclen_nul"));
    // The delete must hit the exact key: the one with the SQL text goes and its neighbour stays.
    store.DeleteKey(keys[0]);
    EXPECT_FALSE(store.HasKey(keys[0]));
    EXPECT_TRUE(store.HasKey(keys[1]));
}

TEST(KeyValueStore, ValuesPersistAcrossReopen) {
    testsupport::TempDir dir;
    {
        KeyValueStore store(dir / "settings.sqlite");
        store.SetString("last_loaded_preset_label", "trap");
        store.SetFloat("f", -3.25);
    }
    // The first store was destroyed at the end of its block, so these values can only come from
    // the file.
    KeyValueStore again(dir / "settings.sqlite");
    EXPECT_EQ(again.GetString("last_loaded_preset_label"), "trap");
    EXPECT_DOUBLE_EQ(again.GetFloat("f"), -3.25);
}

TEST(KeyValueStore, InstanceLivesInTheDataDirectory) {
    testsupport::TempDir dir;
    os::SetDataDirOverride(dir.Path());
    KeyValueStore::Instance().SetInt("pp_accepted", 1);
    EXPECT_EQ(KeyValueStore::Instance().File(), dir / "settings.sqlite");
    EXPECT_TRUE(std::filesystem::exists(dir / "settings.sqlite"));
    {
        // A second store on the same file, opened while the instance is in use, shows that the
        // value reached the disk.
        KeyValueStore direct(dir / "settings.sqlite");
        EXPECT_EQ(direct.GetInt("pp_accepted"), 1);
    }
    // Another data directory holds another store.
    testsupport::TempDir other;
    // The instance follows the data directory even after it has been used, so it must not stay
    // tied to the first file.
    os::SetDataDirOverride(other.Path());
    EXPECT_FALSE(KeyValueStore::Instance().HasKey("pp_accepted"));
    // The override is global to the process; left set, it would point later tests at this test's
    // directory.
    os::SetDataDirOverride({});
}

// Child side of the two-process test: checks what the parent wrote, then writes back.
TEST(KeyValueStoreChild, DISABLED_ReadsParentAndWritesBack) {
    // Set by the parent test. The DISABLED_ prefix keeps an ordinary run from starting this test
    // without it.
    const char* db = getenv("LOOPGRID_KV_CHILD_DB");
    ASSERT_NE(db, nullptr);
    KeyValueStore store(db);
    EXPECT_EQ(store.GetInt("from_parent"), 7);
    EXPECT_EQ(store.GetString("text"), "parent text");
    store.SetString("from_child", "hello parent");
    // Overwrites a key the parent wrote itself, so a parent that answered from remembered values
    // would still say 7.
    store.SetInt("from_parent", 8);
}

TEST(KeyValueStore, TwoProcessesShareTheStore) {
    testsupport::TempDir dir;
    auto file = dir / "settings.sqlite";
    KeyValueStore store(file);
    store.SetInt("from_parent", 7);
    store.SetString("text", "parent text");
    // The parent's store stays open during the child's run, so both processes have the file open
    // at once.
    int rc = testsupport::RunTestChild("KeyValueStoreChild.DISABLED_ReadsParentAndWritesBack",
                                       {{"LOOPGRID_KV_CHILD_DB", file.string()}});
    // A failed check in the child makes its exit code nonzero, so this covers the child's
    // expectations too.
    ASSERT_EQ(rc, 0);
    // The parent's open connection sees the child's committed writes.
    EXPECT_EQ(store.GetString("from_child"), "hello parent");
    EXPECT_EQ(store.GetInt("from_parent"), 8);
}

// Child side of the crash test: writes numbered keys for ever and reports each completed
// write on a pipe; the parent kills it with SIGKILL.
TEST(KeyValueStoreChild, DISABLED_WritesUntilKilled) {
    const char* db = getenv("LOOPGRID_KV_CHILD_DB");
    const char* fd = getenv("LOOPGRID_KV_CHILD_FD");
    ASSERT_NE(db, nullptr);
    ASSERT_NE(fd, nullptr);
    int out = atoi(fd);
    KeyValueStore store(db);
    std::string payload(2000, 'x');
    for (int32_t i = 0;; ++i) {
        store.SetInt("k" + std::to_string(i), i);
        store.SetString("s" + std::to_string(i), payload + std::to_string(i));
        // The number goes out only after both setters have returned, so a parent that reads i may
        // count on both k<i> and s<i>. Four bytes are few enough for a pipe to take them in one
        // piece, so the kill can't leave half a number.
        if (write(out, &i, sizeof i) != static_cast<ssize_t>(sizeof i))
            return;
    }
}

TEST(KeyValueStore, EveryCompletedWriteSurvivesAKill) {
    testsupport::TempDir dir;
    auto file = dir / "settings.sqlite";
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t pid = testsupport::SpawnTestChild("KeyValueStoreChild.DISABLED_WritesUntilKilled",
                                            {{"LOOPGRID_KV_CHILD_DB", file.string()},
                                             {"LOOPGRID_KV_CHILD_FD", std::to_string(pipeFds[1])}});
    // The parent must drop its own write end. A read reports the end of the pipe only when no
    // writer is left, so the draining loop below would otherwise wait for ever.
    close(pipeFds[1]);
    int32_t last = -1;
    int32_t value = 0;
    // Stops once number 60 has arrived, that is after 61 reports. If the child dies early the read
    // returns 0, the loop ends and last stays below 60, which the check further down catches.
    while (last < 60 && read(pipeFds[0], &value, sizeof value) == sizeof value)
        last = value;
    // Killed while it is in the middle of further writes.
    kill(pid, SIGKILL);
    // The child must have died of the signal, 128 + 9 = 137, and not ended by itself. Waiting here
    // also means nothing more is written while the rest of the pipe is drained.
    EXPECT_EQ(testsupport::WaitTestChild(pid), 128 + SIGKILL);
    // Writes completed after the last one read from the pipe may be there too.
    while (read(pipeFds[0], &value, sizeof value) == sizeof value)
        last = value;
    close(pipeFds[0]);
    ASSERT_GE(last, 60);

    // Captures from before the store opens, so an error logged while it recovers the file is seen.
    LogCapture log;
    KeyValueStore store(file);
    // Checks 0 to last inclusive. The child may have stored one more key or pair without reporting
    // it, which is allowed and not looked at.
    for (int32_t i = 0; i <= last; ++i) {
        ASSERT_EQ(store.GetInt("k" + std::to_string(i), -1), i) << "key k" << i;
        ASSERT_EQ(store.GetString("s" + std::to_string(i)),
                  std::string(2000, 'x') + std::to_string(i));
    }
    EXPECT_TRUE(log.Texts(LogLevel::Error).empty());
    EXPECT_TRUE(CorruptCopies(dir.Path()).empty());
    store.SetInt("after", 1);
    EXPECT_EQ(store.GetInt("after"), 1);
}

// One way to damage a store; the function gets the path where the database belongs and leaves a
// bad file there.
struct CorruptCase {
    const char* name;
    // Damages (or replaces) the database file.
    void (*damage)(const std::filesystem::path&);
};

void WriteGarbage(const std::filesystem::path& p) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << std::string(8192, 'G');
}

void WriteHeaderThenGarbage(const std::filesystem::path& p) {
    // The length 16 keeps the NUL that ends SQLite's header string. The file then starts like a
    // database, and the fault lies only in what follows.
    std::string bytes("SQLite format 3\0", 16);
    bytes += std::string(8000, '\x5a');
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

void DamagePages(const std::filesystem::path& p) {
    {
        // 300 values of 200 bytes make at least 60000 bytes, well beyond the stretch that is
        // overwritten below.
        KeyValueStore store(p);
        for (int i = 0; i < 300; ++i)
            store.SetString("key" + std::to_string(i), std::string(200, 'v'));
    }
    // Closing checkpointed the log into the main file; overwrite a run of its pages.
    std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
    // With 4096-byte pages this is 100 bytes into the second page, and the 12288 bytes of junk end
    // at offset 16484. The first page with the header stays whole, so the damage is in the
    // contents alone.
    f.seekp(4096 + 100);
    std::string junk(3 * 4096, '\xee');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

class KeyValueStoreCorrupt : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(KeyValueStoreCorrupt, IsMovedAsideAndReplacedByAFreshStore) {
    testsupport::TempDir dir;
    auto file = dir / "settings.sqlite";
    GetParam().damage(file);
    // Read before the store opens the file, as opening it moves it away.
    std::string damaged = ReadAll(file);

    LogCapture log;
    KeyValueStore store(file);
    store.SetString("fresh", "yes");
    EXPECT_EQ(store.GetString("fresh"), "yes");
    // DamagePages wrote this key, so its absence shows that the new store starts empty and
    // salvages nothing.
    EXPECT_FALSE(store.HasKey("key1"));

    auto copies = CorruptCopies(dir.Path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadAll(copies[0]), damaged);
    EXPECT_TRUE(log.ContainsSubstring("settings store " + file.string() + " is corrupt"));
    EXPECT_TRUE(log.ContainsSubstring("moved it aside to " + copies[0].string()));

    // Opening the path again must find the replacement and its value, not start afresh once more.
    KeyValueStore reopened(file);
    EXPECT_EQ(reopened.GetString("fresh"), "yes");
}

INSTANTIATE_TEST_SUITE_P(Damage, KeyValueStoreCorrupt,
                         ::testing::Values(CorruptCase{"Garbage", WriteGarbage},
                                           CorruptCase{"HeaderThenGarbage", WriteHeaderThenGarbage},
                                           CorruptCase{"DamagedPages", DamagePages}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyValueStore, UnwritableLocationFallsBackToATemporaryStore) {
    testsupport::TempDir dir;
    // A directory where the database file should be: it can never be opened as one.
    std::filesystem::create_directories(dir / "settings.sqlite" / "x");
    LogCapture log;
    KeyValueStore store(dir / "settings.sqlite");
    store.SetInt("a", 5);
    EXPECT_EQ(store.GetInt("a"), 5);
    // An empty path is how a store tells that it has no file in the place asked for.
    EXPECT_TRUE(store.File().empty());
    EXPECT_TRUE(log.ContainsSubstring("using a temporary store"));
    // The directory in the way is left as it was, with its contents.
    EXPECT_TRUE(std::filesystem::exists(dir / "settings.sqlite" / "x"));
}

}  // namespace
