#include "framework/DataSaver.h"

#include <gtest/gtest.h>
#include <stdlib.h>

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

struct Mix {
    int32_t channels = 8;
    void Serialize(BinaryWriter& w) const { w.WriteInt32(channels); }
    void Deserialize(BinaryReader& r) { channels = r.ReadInt32(); }
};

// Types used by one test each: the cache is per type and lives as long as the process.
struct Unsaved : Mix {};
struct Cached : Jam {};
struct Shrinking : Jam {};
struct Damaged : Jam {};
struct Mismatched : Jam {};
struct FailingSave : Mix {};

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
    saver.Save("/jam", MakeJam<Shrinking>(140, std::string(500, 'L'), manyTags));
    auto longSize = std::filesystem::file_size(dir / "jam_Shrinking");
    saver.Save("/jam", MakeJam<Shrinking>(90, "Lo", {"a"}));
    // Not shortened: the old tail is still there behind the new record.
    EXPECT_EQ(std::filesystem::file_size(dir / "jam_Shrinking"), longSize);
    int rc = testsupport::RunTestChild("DataSaverChild.DISABLED_LoadsWhatTheParentSaved",
                                       {{"LOOPGRID_DS_CHILD_DIR", dir.Str()}});
    EXPECT_EQ(rc, 0);
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

struct DamageCase {
    const char* name;
    std::string (*damage)(std::string record);
    const char* message;
};

class DataSaverDamage : public DataSaverTest, public ::testing::WithParamInterface<DamageCase> {};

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

INSTANTIATE_TEST_SUITE_P(
    Cases, DataSaverDamage,
    ::testing::Values(
        DamageCase{"Empty", [](std::string) { return std::string(); }, "not a data store record"},
        DamageCase{"Truncated", [](std::string r) { return r.substr(0, r.size() - 6); },
                   "truncated or damaged record"},
        DamageCase{"FlippedPayloadByte",
                   [](std::string r) {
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
    EXPECT_THROW(saver.Save("/no/such/dir/x", next), std::runtime_error);
    EXPECT_EQ(saver.Load<FailingSave>("/ok", false)->channels, 4);
}

}  // namespace
