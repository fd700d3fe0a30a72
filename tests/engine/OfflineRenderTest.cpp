// `loopgrid render` refusing what cannot work before any work, delivering its outputs
// without ever leaving a partial or replaced file, and naming every sample it cannot use.
// The content is a small preset written by the test.

#include "engine/OfflineRender.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "OggFixture.h"
#include "codec/Mp3Decoder.h"
#include "codec/WavFile.h"
#include "content/Sha256.h"
#include "os/DataDir.h"
#include "settings/GlobalSettings.h"
#include "support/ParamName.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing output makes a comparison
// fail instead of throwing.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, closed at the end of the statement, so the bytes can be read by
    // whoever opens the file next.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file of a directory tree whose name says it is a temporary of a delivery.
std::vector<std::string> Leftovers(const fs::path& dir) {
    std::vector<std::string> found;
    // With an error code, a directory that cannot be opened gives an empty walk instead of an
    // exception, and so no leftovers.
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.find(".part") != std::string::npos || name == "record_tmp.mp3")
            found.push_back(e.path().string());
    }
    return found;
}

// Encoded once per process and shared by every loop sample, so all of them have one hash. One bar
// at 120 bpm is 4 beats of 22050 frames, or 2 seconds.
const std::vector<uint8_t>& LoopBytes() {
    static const auto bytes = enginetest::MakeClickLoop(120, 1, 220.0f);
    return bytes;
}

const std::vector<uint8_t>& ToneBytes() {
    static const auto bytes = enginetest::MakeTone(880.0f, 150);
    return bytes;
}

// A content directory with one preset "t" of 48 samples (three loops then three one-shots
// in each channel) and a data directory, both removed with the test.
class RenderFixture : public ::testing::Test {
  public:
    void SetUp() override {
        // A copy of the settings, so that TearDown can put the values back after a test has
        // installed another instance.
        _saved = std::make_shared<settings::GlobalSettings>(settings::GlobalSettings::Instance());
        nlohmann::json samples = nlohmann::json::array();
        for (int id = 0; id < 48; ++id) {
            samples.push_back(
                {{"id", id}, {"key", Key(id)}, {"type", IsLoop(id) ? "LOOP" : "ONESHOT"}});
            SetSample(id, IsLoop(id) ? LoopBytes() : ToneBytes());
        }
        WriteFile(content / "presets/t/manifest.json",
                  nlohmann::json({{"label", "t"}, {"bpm", 120}, {"samples", samples}}).dump());
        // Must follow the loop above: the catalogue takes sizes and hashes from the bytes that
        // SetSample recorded.
        WriteCatalog();
        // The expected lengths in the tests follow from this one second: at 48000 Hz it makes
        // 48000 stereo frames.
        WriteFile(perf,
                  R"({"seconds": 1, "events": [{"at": 0, "loop": 0}, {"at": 0.2, "oneshot": 3}]})");
        options.presetLabel = "t";
        options.performancePath = perf.string();
        options.outPath = (outDir / "take.mp3").string();
        options.contentDir = content.Str();
        options.dataDir = data.Str();
        // An output in a directory that does not exist is refused, so the render needs this one to
        // be there already.
        fs::create_directories(outDir);
    }
    // The file operations, the settings and the data directory override are shared by the whole
    // process. Each is reset here, even after a failed assertion, so that no test changes the next
    // one.
    void TearDown() override {
        engine::RenderFileOps::Current() = engine::RenderFileOps::System();
        settings::GlobalSettings::SetInstance(_saved);
        os::SetDataDirOverride({});
    }

    // Ids go in groups of six: 0, 1, 2 are loops and 3, 4, 5 one-shots. Sounds 7 and 20, spoiled
    // further down, leave 1 and 2, so both are loops.
    static bool IsLoop(int id) { return id % 6 < 3; }
    static std::string Key(int id) { return "t/sample/" + std::to_string(id); }
    static std::string Location(int id) {
        return "presets/t/samples/" + std::to_string(id) + ".ogg";
    }

    // The sample of sound `id` as the catalogue lists it (size and hash of these bytes).
    void SetSample(int id, const std::vector<uint8_t>& bytes) {
        // The bytes are kept here as well as on disk, so the catalogue can still describe a sample
        // whose file was later removed or replaced.
        _bytes[id] = bytes;
        WriteFile(content / Location(id), std::string(bytes.begin(), bytes.end()));
    }
    // Puts `scheme` in front of each location. It reads `_bytes` and `_sizes`, not the files, so
    // it has to be called again after either changes for the render to see the change.
    void WriteCatalog(const std::string& scheme = "") {
        nlohmann::json assets = nlohmann::json::array();
        for (int id = 0; id < 48; ++id) {
            // A non-zero entry in `_sizes` is listed in place of the real length, while the hash
            // stays that of the real bytes.
            const auto& b = _bytes[id];
            assets.push_back({{"key", Key(id)},
                              {"kind", "bytes"},
                              {"labels", {"t"}},
                              {"location", scheme + Location(id)},
                              {"size", _sizes[id] ? _sizes[id] : b.size()},
                              {"sha256", content::Sha256::Hex(b.data(), b.size())}});
        }
        WriteFile(content / "catalog.json",
                  nlohmann::json({{"version", 1}, {"assets", assets}}).dump());
    }

    // Runs the render with the current options and returns its exit code. The tests expect 0 for
    // success, 1 when an output could not be delivered, 2 for a refusal and 128 plus the signal
    // number for an interruption. Both streams are emptied first, so the text belongs to this run
    // alone.
    int Render() {
        out.str("");
        err.str("");
        return engine::OfflineRender::Run(options, out, err);
    }
    std::string Err() const { return err.str(); }

    testsupport::TempDir content;
    testsupport::TempDir data;
    testsupport::TempDir work;
    // `perf` and `outDir` are built from `work`, so they must stay declared after it: members are
    // initialised in order of declaration.
    fs::path perf = work / "perf.json";
    fs::path outDir = work / "out";
    engine::RenderOptions options;
    std::ostringstream out;
    std::ostringstream err;
    std::vector<uint8_t> _bytes[48];
    uint64_t _sizes[48] = {};

  private:
    std::shared_ptr<const settings::GlobalSettings> _saved;
};

TEST_F(RenderFixture, WritesTheRecordingAndTheWavAndLeavesNothingElse) {
    options.wavPath = (outDir / "take.wav").string();
    ASSERT_EQ(Render(), 0) << Err();
    const auto mp3 = codec::DecodeMp3File(options.outPath);
    EXPECT_EQ(mp3.sampleRate, 48000);
    // The MP3 gets only a lower bound, because the format stores whole frames and pads the ends.
    // The WAV is exact: 48000 frames of 2 channels, 96000 samples.
    EXPECT_GT(mp3.samples.size(), 48000u);
    const auto wav = codec::ReadWavFile(options.wavPath);
    EXPECT_EQ(wav.samples.size(), 48000u * 2);
    EXPECT_TRUE(Leftovers(work.Path()).empty());
    EXPECT_TRUE(Leftovers(data.Path()).empty());
}

// An output path that cannot take a file of ours is refused before anything is loaded or
// rendered, and what is there is left as it was.
struct OutputCase {
    const char* name;
    void (*prepare)(const fs::path& dir);  // makes what is at dir/"x"
    const char* out;                       // relative to dir ("" = the given absolute one)
    const char* wav;                       // "" = no --wav; "=perf" = the performance file
    const char* message;
};

// Opening a FIFO for writing blocks until a reader comes, so a render that opened this one would
// hang. An assertion that fails here leaves only this helper, but the test is still marked as
// failed.
void MakeFifo(const fs::path& dir) {
    ASSERT_EQ(::mkfifo((dir / "x").c_str(), 0644), 0);
}
void MakeDir(const fs::path& dir) {
    fs::create_directories(dir / "x");
}
// "nowhere" is never created. A check that follows links finds nothing at "x", as if the name were
// free; only looking at the link itself shows that it is taken.
void MakeDanglingLink(const fs::path& dir) {
    fs::create_symlink(dir / "nowhere", dir / "x");
}
void MakeNothing(const fs::path&) {}

class RenderOutputs : public RenderFixture, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(RenderOutputs, AreRefusedBeforeAnyWork) {
    const OutputCase& c = GetParam();
    c.prepare(outDir);
    // Zeroed because lstat fails when the case makes no "x". Both structures then stay zero and
    // compare equal, whereas an "x" created by the render would differ. lstat describes a link
    // itself, not its target, and the inode shows a replacement by something of the same type.
    struct stat before {};
    ::lstat((outDir / "x").c_str(), &before);
    const std::string outArg = std::string(c.out);
    // True only when the text starts with a slash: "/dev/null" is used as it is, while "take.mp3"
    // is placed under `outDir`.
    options.outPath = outArg.rfind("/", 0) == 0 ? outArg : (outDir / outArg).string();
    const std::string wav = c.wav;
    options.wavPath = wav.empty() ? "" : wav == "=perf" ? perf.string() : (outDir / wav).string();

    EXPECT_EQ(Render(), 2);
    EXPECT_NE(Err().find(c.message), std::string::npos) << Err();
    // "loading" is what the render prints when it comes to the samples, so its absence shows that
    // the refusal came earlier. The interruption test depends on the same word.
    EXPECT_EQ(out.str().find("loading"), std::string::npos) << "samples were loaded";
    struct stat after {};
    ::lstat((outDir / "x").c_str(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(Leftovers(work.Path()).empty());
    EXPECT_NE(ReadAll(perf).find("seconds"), std::string::npos);
}

// "take.mp3" and "./take.mp3" differ as text, so comparing the arguments alone would not find that
// they are one file. The case names contain spaces, which GoogleTest does not accept in test
// names, hence ParamName.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderOutputs,
    ::testing::Values(
        OutputCase{"out is a FIFO", MakeFifo, "x", "", "is not a regular file"},
        OutputCase{"wav is a FIFO", MakeFifo, "take.mp3", "x", "--wav: "},
        OutputCase{"out is a device", MakeNothing, "/dev/null", "", "is not a regular file"},
        OutputCase{"out is a directory", MakeDir, "x", "", "is a directory"},
        OutputCase{"wav is a directory", MakeDir, "take.mp3", "x", "is a directory"},
        OutputCase{"out is a dangling link", MakeDanglingLink, "x", "", "leads to no file"},
        OutputCase{"out in no directory", MakeNothing, "none/take.mp3", "", "no such directory"},
        OutputCase{"out and wav are one file", MakeNothing, "take.mp3", "take.mp3",
                   "--out and --wav name the same file"},
        OutputCase{"out and wav through a dot", MakeNothing, "take.mp3", "./take.mp3",
                   "--out and --wav name the same file"},
        OutputCase{"wav is the performance", MakeNothing, "take.mp3", "=perf",
                   "--wav and --performance name the same file"}),
    [](const auto& info) { return testsupport::ParamName(info.param.name); });

TEST_F(RenderFixture, OutAsThePerformanceIsRefused) {
    options.outPath = perf.string();
    EXPECT_EQ(Render(), 2);
    EXPECT_NE(Err().find("--out and --performance name the same file"), std::string::npos) << Err();
    EXPECT_NE(ReadAll(perf).find("seconds"), std::string::npos);
}

// "half" is the beginning of "half-bar", so this also shows that a shortened name is not accepted.
// The full list is compared, so a new quantum has to be added here too.
TEST_F(RenderFixture, AnUnknownQuantizeNameIsRefusedWithTheValidOnes) {
    options.quantize = "half";
    EXPECT_EQ(Render(), 2);
    EXPECT_NE(Err().find("--quantize: unknown launch quantum \"half\" (one of none, beat, "
                         "half-bar, bar, 2-bars, 4-bars)"),
              std::string::npos)
        << Err();
    EXPECT_FALSE(fs::exists(options.outPath));
}

TEST_F(RenderFixture, APerformanceThatIsAFifoIsRefusedWithoutReadingIt) {
    // mkfifo fails on a name that exists. With no writer, opening the FIFO to read would block, so
    // a render that tried would hang here.
    fs::remove(perf);
    ASSERT_EQ(::mkfifo(perf.c_str(), 0644), 0);
    EXPECT_EQ(Render(), 2);
    EXPECT_NE(Err().find("is not a regular file"), std::string::npos) << Err();
}

TEST_F(RenderFixture, ALinkToAFileIsFollowedAndStaysALink) {
    const fs::path target = work / "real.mp3";
    WriteFile(target, "old");
    fs::create_symlink(target, outDir / "link.mp3");
    options.outPath = (outDir / "link.mp3").string();
    ASSERT_EQ(Render(), 0) << Err();
    // Renaming the take onto the link's own path would replace the link with a plain file. The
    // recording has to end up at the target, whose size shows that the three old bytes are gone.
    EXPECT_TRUE(fs::is_symlink(outDir / "link.mp3"));
    EXPECT_GT(fs::file_size(target), 1000u);
}

TEST_F(RenderFixture, AnUnusableDataDirectoryIsAClearError) {
    WriteFile(work / "file", "x");
    options.dataDir = (work / "file").string();
    EXPECT_EQ(Render(), 2);
    EXPECT_NE(Err().find("data directory " + (work / "file").string()), std::string::npos) << Err();
}

// A take that cannot be delivered is never lost: it is kept in the data directory, and the
// message gives the real cause and where it is.
struct DeliveryCase {
    const char* name;
    int renameErrno;  // the rename of the take to --out fails so (EXDEV: then it is copied)
    int writeErrno;   // and the copy's writes fail so (0: they work)
    const char* message;
};

// The replaced operations capture nothing, so they take their error codes from these globals,
// which must be set before the render runs.
int g_renameErrno = 0;
int g_writeErrno = 0;

class RenderDelivery : public RenderFixture, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(RenderDelivery, KeepsTheTakeAndSaysWhereAndWhy) {
    const DeliveryCase& c = GetParam();
    WriteFile(options.outPath, "the old take");
    g_renameErrno = c.renameErrno;
    g_writeErrno = c.writeErrno;
    auto& ops = engine::RenderFileOps::Current();
    ops.rename = [](const char* from, const char* to) {
        // Only a rename whose source path lacks ".part" fails, which is the take's own move.
        // Temporaries still go through System(); calling Current() here would run this same lambda
        // again without end.
        if (std::string(from).find(".part") == std::string::npos) {
            errno = g_renameErrno;
            return -1;
        }
        return engine::RenderFileOps::System().rename(from, to);
    };
    ops.write = [](int fd, const void* p, unsigned long n) -> long {
        // This fails every write made through the operations, yet the kept recording must decode
        // below. The recording itself therefore must not be written through this hook.
        if (g_writeErrno != 0) {
            errno = g_writeErrno;
            return -1;
        }
        return engine::RenderFileOps::System().write(fd, p, n);
    };

    EXPECT_EQ(Render(), 1);
    const std::string e = Err();
    EXPECT_NE(e.find(c.message), std::string::npos) << e;
    EXPECT_EQ(ReadAll(options.outPath), "the old take");
    const std::string kept = "the recording was kept at ";
    const auto at = e.find(kept);
    ASSERT_NE(at, std::string::npos) << e;
    // The path is whatever follows the phrase, less the final newline: "kept at /d/a.mp3\n" gives
    // "/d/a.mp3". The message must therefore be the last thing in the error text.
    std::string keptPath = e.substr(at + kept.size());
    keptPath.erase(keptPath.find_last_not_of("\n") + 1);
    EXPECT_EQ(fs::path(keptPath).parent_path(), data.Path());
    EXPECT_GT(codec::DecodeMp3File(keptPath).samples.size(), 48000u);
    EXPECT_TRUE(Leftovers(work.Path()).empty());
    // The kept take lies in this very directory, so its final name must not look like a temporary:
    // no ".part" in it, and not "record_tmp.mp3".
    EXPECT_TRUE(Leftovers(data.Path()).empty());
}

// In the first two cases the message must give the error of the failed write, not the EXDEV that
// only led to the copy.
INSTANTIATE_TEST_SUITE_P(Cases, RenderDelivery,
                         ::testing::Values(DeliveryCase{"disk full on another file system", EXDEV,
                                                        ENOSPC, "No space left on device"},
                                           DeliveryCase{"quota on another file system", EXDEV,
                                                        EDQUOT, "Disk quota exceeded"},
                                           DeliveryCase{"rename refused", EACCES, 0,
                                                        "Permission denied"}),
                         [](const auto& info) { return testsupport::ParamName(info.param.name); });

TEST_F(RenderFixture, ACopyAcrossFileSystemsReplacesTheOldFileWhole) {
    WriteFile(options.outPath, "the old take");
    // Here the writes work, so EXDEV leads to a copy, and the rename of a ".part" file is let
    // through to put it in place.
    engine::RenderFileOps::Current().rename = [](const char* from, const char* to) {
        if (std::string(from).find(".part") == std::string::npos) {
            errno = EXDEV;
            return -1;
        }
        return engine::RenderFileOps::System().rename(from, to);
    };
    ASSERT_EQ(Render(), 0) << Err();
    EXPECT_GT(codec::DecodeMp3File(options.outPath).samples.size(), 48000u);
    EXPECT_TRUE(Leftovers(work.Path()).empty());
    EXPECT_TRUE(Leftovers(data.Path()).empty());
}

TEST_F(RenderFixture, AFailedWavLeavesTheOldWavWholeAndTheTakeDelivered) {
    options.wavPath = (outDir / "take.wav").string();
    WriteFile(options.wavPath, "the old wav");
    // Every write fails, but rename is untouched, so the take can still be moved into place
    // without copying. The exit code is 1 all the same, because one output is missing.
    engine::RenderFileOps::Current().write = [](int, const void*, unsigned long) -> long {
        errno = ENOSPC;
        return -1;
    };
    EXPECT_EQ(Render(), 1);
    EXPECT_NE(Err().find("cannot write " + options.wavPath + ": No space left on device"),
              std::string::npos)
        << Err();
    EXPECT_EQ(ReadAll(options.wavPath), "the old wav");
    EXPECT_GT(codec::DecodeMp3File(options.outPath).samples.size(), 48000u);
    EXPECT_TRUE(Leftovers(work.Path()).empty());
}

// A signal ends the render between two frames, through the same clean-up as any failure.
class InterruptingStream : public std::stringbuf {
  protected:
    // Runs when the render flushes its progress, so the signal comes at a known point without a
    // timer. The text accumulates and "loading" would match at each later flush; `_sent` keeps it
    // to one signal. The render's handler must be installed before that flush, or SIGTERM would
    // end the test program.
    int sync() override {
        if (str().find("loading") != std::string::npos && !_sent) {
            _sent = true;
            std::raise(SIGTERM);
        }
        return 0;
    }

  private:
    bool _sent = false;
};

TEST_F(RenderFixture, AnInterruptedRenderLeavesNoFileBehind) {
    InterruptingStream buf;
    std::ostream progress(&buf);
    const int rc = engine::OfflineRender::Run(options, progress, err);
    // The shell's convention for a process ended by a signal: 128 + 15 = 143.
    EXPECT_EQ(rc, 128 + SIGTERM) << Err();
    EXPECT_NE(Err().find("interrupted by SIGTERM"), std::string::npos) << Err();
    EXPECT_FALSE(fs::exists(options.outPath));
    EXPECT_TRUE(Leftovers(work.Path()).empty());
    EXPECT_TRUE(Leftovers(data.Path()).empty());
    // The handler was the render's alone: the default one is back.
    struct sigaction now {};
    // With no new action given, sigaction only reports the one in force.
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// Samples that cannot be used are named one by one; the render refuses to go on unless
// asked to render them as silence.
struct SampleCase {
    const char* name;
    void (*spoil)(RenderFixture& f);  // spoils sounds 7 and 20
    const char* reason;
};

// The catalogue is rewritten after this, so size and hash agree with the junk bytes and it is the
// decoder that has to refuse them.
void Undecodable(RenderFixture& f) {
    for (int id : {7, 20})
        f.SetSample(id, std::vector<uint8_t>(4000, 0x5a));
}
void Fifos(RenderFixture& f) {
    for (int id : {7, 20}) {
        const fs::path p = f.content / RenderFixture::Location(id);
        fs::remove(p);
        ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
    }
}
// Only the listed size changes, to 4294967296 bytes; the file stays small. The refusal must
// therefore come from the catalogue's figure. The 64-bit type is needed, as an int cannot be
// shifted by 32.
void FarTooLarge(RenderFixture& f) {
    for (int id : {7, 20})
        f._sizes[id] = uint64_t{1} << 32;
}
// The catalogue goes on listing both samples from `_bytes`, so the failure comes on opening the
// file, not on looking up the key.
void Missing(RenderFixture& f) {
    for (int id : {7, 20})
        fs::remove(f.content / RenderFixture::Location(id));
}

class RenderSamples : public RenderFixture,
                      public ::testing::WithParamInterface<std::tuple<SampleCase, bool>> {};

TEST_P(RenderSamples, AreNamedEachAndRefusedUnlessAllowed) {
    const auto& [c, allow] = GetParam();
    c.spoil(*this);
    // Spoiling may have changed `_bytes` or `_sizes`, and the catalogue written by SetUp still has
    // the old values.
    WriteCatalog();
    options.allowMissingSamples = allow;
    const int rc = Render();
    // Both streams are searched together, so the test does not fix which one carries the report.
    // Both sounds must be named even when refused: the render may not stop at the first bad one.
    const std::string text = Err() + out.str();
    for (int id : {7, 20}) {
        const std::string named = "sample " + Key(id) + " (sound " + std::to_string(id) + "): ";
        const auto at = text.find(named);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_NE(text.find(c.reason, at), std::string::npos) << text;
    }
    if (allow) {
        EXPECT_EQ(rc, 0) << text;
        EXPECT_TRUE(fs::exists(options.outPath));
    } else {
        EXPECT_EQ(rc, 2) << text;
        EXPECT_FALSE(fs::exists(options.outPath));
        EXPECT_TRUE(Leftovers(data.Path()).empty());
    }
}

// Four kinds of damage, each refused and allowed, make eight tests.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderSamples,
    ::testing::Combine(
        ::testing::Values(SampleCase{"undecodable", Undecodable, "cannot be decoded"},
                          SampleCase{"fifo", Fifos, "is not a regular file"},
                          SampleCase{"far too large", FarTooLarge, "more than any sample"},
                          SampleCase{"missing", Missing, "cannot open"}),
        ::testing::Bool()),
    [](const auto& info) {
        return testsupport::ParamName(std::string(std::get<0>(info.param).name) +
                                      (std::get<1>(info.param) ? " allowed" : " refused"));
    });

// Remote presets download from GlobalSettings.RemoteContentUrl, as in the app, into the
// data directory's content cache.
TEST_F(RenderFixture, RemoteSamplesComeFromTheRemoteContentUrl) {
    testsupport::TestHttpServer server;
    for (int id = 0; id < 48; ++id)
        server.SetFile("/" + Location(id), _bytes[id]);
    // With the local files gone, the samples can come only from the server, which offers them
    // under the same relative paths.
    for (int id = 0; id < 48; ++id)
        fs::remove(content / Location(id));
    WriteCatalog("remote://");
    // The settings are copied and only the URL is changed; TearDown puts the saved ones back.
    auto s = std::make_shared<settings::GlobalSettings>(settings::GlobalSettings::Instance());
    s->RemoteContentUrl = server.BaseUrl();
    settings::GlobalSettings::SetInstance(s);

    ASSERT_EQ(Render(), 0) << Err();
    EXPECT_GT(server.TotalRequests(), 0);
    // The loops share one file and the one-shots another: both sit in the cache by hash.
    for (int id : {0, 3}) {
        const auto& b = _bytes[id];
        EXPECT_TRUE(fs::exists(data / "content-cache" / content::Sha256::Hex(b.data(), b.size())));
    }
    EXPECT_GT(codec::DecodeMp3File(options.outPath).samples.size(), 48000u);
}

}  // namespace
