/*
 * Checks how DataSaver writes an object to a file under the data directory and gets it back, and
 * what a caller sees when either step fails. Each fixture test points the data directory at a
 * temporary one, then saves through the shared saver or writes record bytes itself, and inspects
 * the loaded object, the captured log and the files. The saver's in-memory cache outlives the
 * fixture, so a test that must read the disk either writes the file without Save or loads it in a
 * child process. Those children are disabled tests which the parent runs by name, passing the
 * directory in an environment variable.
 */
#include "framework/DataSaver.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <fstream>

#include "core/Log.h"
#include "os/DataDir.h"
#include "os/TestChild.h"
#include "support/TempDir.h"

namespace {

using core::LogCapture;
using core::LogLevel;
using framework::BinaryReader;
using framework::BinaryWriter;
using framework::DataSaver;

struct Jam {
    int32_t bpm = 120;
    std::string name;
    std::vector<std::string> tags;
    double gain = 1.0;
    bool favourite = false;

    // The record carries values in this order with no field names here, so Deserialize must read
    // the same types in the same order. Adding or moving a field means changing both.
    void Serialize(BinaryWriter& w) const {
        w.WriteInt32(bpm);
        w.WriteString(name);
        w.WriteVector(tags, [](BinaryWriter& bw, const std::string& t) { bw.WriteString(t); });
        w.WriteDouble(gain);
        w.WriteBool(favourite);
    }
    void Deserialize(BinaryReader& r) {
        bpm = r.ReadInt32();
        name = r.ReadString();
        tags = r.ReadVector<std::string>([](BinaryReader& br) { return br.ReadString(); });
        gain = r.ReadDouble();
        favourite = r.ReadBool();
    }
    bool operator==(const Jam&) const = default;
};

// The default of 8 differs from the 3, 4, 5 and 6 the tests store, so a fallback object cannot be
// mistaken for a saved one.
struct Mix {
    int32_t channels = 8;
    void Serialize(BinaryWriter& w) const { w.WriteInt32(channels); }
    void Deserialize(BinaryReader& r) { channels = r.ReadInt32(); }
};

// Types used by one test each: the cache is per type and lives as long as the process.
struct Unsaved : Mix {};
// An empty derived type inherits the fields and serialisation but has its own typeid, and with it
// its own cache entry and file name. Sharing one between tests would let an earlier save answer a
// later load.
struct Cached : Jam {};
struct Shrinking : Jam {};
struct Damaged : Jam {};
struct Mismatched : Jam {};
struct FailingSave : Mix {};
struct Interrupted : Jam {};
struct Replaced : Jam {};
struct Escaping : Mix {};
struct NeverSaved : Mix {};

// Returns T rather than Jam, so the saver sees the test's own type. Gain and favourite differ from
// their defaults, so losing either in a round trip fails the comparison; 0.5 is exact in binary,
// so comparing it with == is sound.
template <class T>
T MakeJam(int bpm, std::string name, std::vector<std::string> tags) {
    T j;
    j.bpm = bpm;
    j.name = std::move(name);
    j.tags = std::move(tags);
    j.gain = 0.5;
    j.favourite = true;
    return j;
}

class DataSaverTest : public ::testing::Test {
  protected:
    void SetUp() override { os::SetDataDirOverride(dir.Path()); }
    // An empty path ends the override, so the next test does not inherit this directory.
    void TearDown() override { os::SetDataDirOverride({}); }
    testsupport::TempDir dir;
    DataSaver& saver = DataSaver::Instance();
};

TEST_F(DataSaverTest, FileNameIsDataDirThenPathThenTypeName) {
    EXPECT_EQ(DataSaver::PathFor("/x", typeid(Mix)), dir.Str() + "/x_Mix");
    EXPECT_EQ(DataSaver::PathFor("/saves/slot1", typeid(Jam)), dir.Str() + "/saves/slot1_Jam");
}

TEST_F(DataSaverTest, MissingFileGivesADefaultOrNothingAfterLoggingTheFailure) {
    LogCapture log;
    auto fresh = saver.Load<Unsaved>("/nothing", true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->channels, 8);
    // The default handed out just before must not have been cached: this second load has to fail
    // again, which is why two errors are expected below.
    EXPECT_EQ(saver.Load<Unsaved>("/nothing", false), nullptr);
    auto errors = log.Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("exception: DataSaver: cannot open " + dir.Str() + "/nothing_Unsaved"),
              std::string::npos)
        << errors[0];
}

TEST_F(DataSaverTest, LoadServesTheLastSavedObjectWhateverThePath) {
    auto jam = std::make_shared<Cached>(MakeJam<Cached>(125, "Deep", {"house"}));
    saver.Save("/first", jam);
    EXPECT_TRUE(std::filesystem::exists(dir / "first_Cached"));
    LogCapture log;
    // Compares shared pointers, so the load must return the very object that was saved, not an
    // equal copy read from disk.
    EXPECT_EQ(saver.Load<Cached>("/elsewhere", false), jam);
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere_Cached"));
    EXPECT_TRUE(log.Lines().empty());
}

// Child side: loads from the parent's data directory in a process with an empty cache.
TEST(DataSaverChild, DISABLED_LoadsWhatTheParentSaved) {
    const char* d = getenv("LOOPGRID_DS_CHILD_DIR");
    ASSERT_NE(d, nullptr);
    os::SetDataDirOverride(d);
    LogCapture log;
    auto loaded = DataSaver::Instance().Load<Shrinking>("/jam", false);
    ASSERT_NE(loaded, nullptr) << (log.Lines().empty() ? "" : log.Lines()[0].text);
    EXPECT_EQ(*loaded, MakeJam<Shrinking>(90, "Lo", {"a"}));
}

TEST_F(DataSaverTest, AShorterObjectSavedOverALongerFileReadsBackInANewProcess) {
    std::vector<std::string> manyTags(50, "a-rather-long-tag-to-fill-the-file");
    // The tags alone take 50 x 34 = 1700 bytes and the name 500 more, so the second record is far
    // shorter and leftover bytes of the first would show.
    saver.Save("/jam", MakeJam<Shrinking>(140, std::string(500, 'L'), manyTags));
    auto longSize = std::filesystem::file_size(dir / "jam_Shrinking");
    saver.Save("/jam", MakeJam<Shrinking>(90, "Lo", {"a"}));
    // The new record replaces the file as a whole.
    EXPECT_LT(std::filesystem::file_size(dir / "jam_Shrinking"), longSize);
    int rc = testsupport::RunTestChild("DataSaverChild.DISABLED_LoadsWhatTheParentSaved",
                                       {{"LOOPGRID_DS_CHILD_DIR", dir.Str()}});
    EXPECT_EQ(rc, 0);
}

// The temporary stream is closed at the end of the statement, so the file is complete when this
// returns. Going round Save leaves the cache without an entry for the type.
void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

struct DamageCase {
    const char* name;
    std::string (*damage)(std::string record);
    const char* message;
};

class DataSaverDamage : public DataSaverTest, public ::testing::WithParamInterface<DamageCase> {};

// The cases share one type, so they also rely on a failed load not caching its fallback; otherwise
// the second case would be served from memory and log nothing.
TEST_P(DataSaverDamage, IsLoggedAndFallsBack) {
    BinaryWriter payload;
    MakeJam<Damaged>(100, "Broken", {"x", "y"}).Serialize(payload);
    std::string record =
        DataSaver::EncodeRecord(framework::FullTypeName<Damaged>(), payload.Bytes());
    WriteFile(DataSaver::PathFor("/d", typeid(Damaged)), GetParam().damage(record));
    LogCapture log;
    auto loaded = saver.Load<Damaged>("/d", true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(*loaded, Damaged{});
    EXPECT_TRUE(log.ContainsSubstring(GetParam().message)) << log.Lines().at(0).text;
}

// The expected messages pin which check reports each damage. HugeLength inserts nine 0xff bytes at
// offset 5, right after the version byte, so the length read there is absurd and must be refused
// as damage. The lambdas capture nothing, which lets them convert to the plain function pointer in
// DamageCase.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataSaverDamage,
    ::testing::Values(
        DamageCase{"Empty", [](std::string) { return std::string(); }, "not a data store record"},
        DamageCase{"Truncated", [](std::string r) { return r.substr(0, r.size() - 6); },
                   "truncated or damaged record"},
        DamageCase{"FlippedPayloadByte",
                   [](std::string r) {
                       // Flipping one bit keeps the record's size, so the damage shows up in the
                       // checksum and not as truncation.
                       r[r.size() - 10] ^= 0x40;
                       return r;
                   },
                   "checksum mismatch"},
        DamageCase{"WrongVersion",
                   [](std::string r) {
                       r[4] = 9;
                       return r;
                   },
                   "unknown record version 9"},
        DamageCase{
            "HugeLength",
            [](std::string r) { return r.substr(0, 5) + std::string(9, '\xff') + r.substr(5); },
            "truncated or damaged record"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file name is built from the requested type and so matches; only the type name stored inside
// the record reveals the mix-up.
TEST_F(DataSaverTest, AnObjectOfAnotherTypeInTheFileIsRefused) {
    BinaryWriter payload;
    Mix{}.Serialize(payload);
    WriteFile(DataSaver::PathFor("/m", typeid(Mismatched)),
              DataSaver::EncodeRecord(framework::FullTypeName<Mix>(), payload.Bytes()));
    LogCapture log;
    EXPECT_EQ(saver.Load<Mismatched>("/m", false), nullptr);
    EXPECT_TRUE(log.ContainsSubstring("holds a " + framework::FullTypeName<Mix>() + ", not a " +
                                      framework::FullTypeName<Mismatched>()));
}

TEST_F(DataSaverTest, AFailedSaveRaisesAndKeepsTheCache) {
    FailingSave kept;
    kept.channels = 4;
    saver.Save("/ok", kept);
    FailingSave next;
    next.channels = 6;
    // The parent directory does not exist, so the write fails. Had the cache been updated before
    // the write, the load below would return 6 instead of 4.
    EXPECT_THROW(saver.Save("/no/such/dir/x", next), std::runtime_error);
    EXPECT_EQ(saver.Load<FailingSave>("/ok", false)->channels, 4);
}

// Child side: a save cut short (the file size limit stops the write half way, as a full
// disk or a crash would) must leave the record that was there before.
TEST(DataSaverChild, DISABLED_SaveCutShortByTheFileSizeLimit) {
    const char* d = getenv("LOOPGRID_DS_CHILD_DIR");
    ASSERT_NE(d, nullptr);
    os::SetDataDirOverride(d);
    // By default SIGXFSZ kills the process. Ignored, it lets the oversized write return an error
    // that Save can turn into an exception.
    signal(SIGXFSZ, SIG_IGN);
    // The 8000-byte name cannot fit in 1024 bytes. The limit holds for the whole process, hence
    // the child.
    const rlimit limit{1024, 1024};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_THROW(DataSaver::Instance().Save(
                     "/slot", MakeJam<Interrupted>(150, std::string(8000, 'N'), {"new"})),
                 std::runtime_error);
}

TEST_F(DataSaverTest, AnInterruptedSaveLeavesThePreviousRecordReadable) {
    // The previous record, written as a save of an earlier run would have.
    BinaryWriter payload;
    MakeJam<Interrupted>(100, "old", {"kept"}).Serialize(payload);
    // Saving through the saver here would cache the object, and the load below would then pass
    // without reading the file.
    WriteFile(DataSaver::PathFor("/slot", typeid(Interrupted)),
              DataSaver::EncodeRecord(framework::FullTypeName<Interrupted>(), payload.Bytes()));
    int rc = testsupport::RunTestChild("DataSaverChild.DISABLED_SaveCutShortByTheFileSizeLimit",
                                       {{"LOOPGRID_DS_CHILD_DIR", dir.Str()}});
    ASSERT_EQ(rc, 0);
    LogCapture log;
    auto loaded = saver.Load<Interrupted>("/slot", false);
    ASSERT_NE(loaded, nullptr) << (log.Lines().empty() ? "" : log.Lines()[0].text);
    EXPECT_EQ(*loaded, MakeJam<Interrupted>(100, "old", {"kept"}));
    // Nothing of the failed attempt is left behind.
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, (std::vector<std::string>{"slot_Interrupted"}));
}

TEST_F(DataSaverTest, ASaveReplacesTheFileWithExactlyOneRecordAndLeavesNoTemporaryFile) {
    saver.Save("/r", MakeJam<Replaced>(140, std::string(300, 'L'), {"long"}));
    saver.Save("/r", MakeJam<Replaced>(90, "S", {}));
    std::ifstream in(dir / "r_Replaced", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    BinaryWriter payload;
    MakeJam<Replaced>(90, "S", {}).Serialize(payload);
    EXPECT_EQ(bytes, DataSaver::EncodeRecord(framework::FullTypeName<Replaced>(), payload.Bytes()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(DataSaverTest, PathsThatLeaveTheDataDirectoryAreRefused) {
    // The data directory sits in its own parent so that escapes have somewhere to land.
    const std::filesystem::path data = dir / "data";
    std::filesystem::create_directories(data / "sub");
    os::SetDataDirOverride(data);
    // The NUL case gives its length, 6, because a plain C string would end at the NUL and leave
    // the harmless "/nul".
    for (const std::string& bad :
         std::vector<std::string>{"/../x", "/sub/../../x", "/..", "x", "", "../x", "/a/../b",
                                  std::string("/nul\0x", 6)}) {
        SCOPED_TRACE(bad);
        Escaping value;
        value.channels = 3;
        try {
            saver.Save(bad, value);
            ADD_FAILURE() << "saved";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("stay inside the data directory"),
                      std::string::npos)
                << e.what();
        }
        LogCapture log;
        // Uses a type that is never saved, so no cached object can answer before the path is
        // checked.
        EXPECT_EQ(saver.Load<NeverSaved>(bad, false), nullptr);
        EXPECT_TRUE(log.ContainsSubstring("stay inside the data directory"));
    }
    std::vector<std::string> outside;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        outside.push_back(e.path().filename().string());
    // Lists the parent of the data directory, where a path such as "/../x" would have put its
    // file.
    EXPECT_EQ(outside, (std::vector<std::string>{"data"}));
    // Paths inside stay usable, nested ones too.
    Escaping ok;
    ok.channels = 5;
    saver.Save("/sub/slot", ok);
    EXPECT_TRUE(std::filesystem::exists(data / "sub" / "slot_Escaping"));
}

}  // namespace
