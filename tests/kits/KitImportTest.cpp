// Importing the user's own sound files into a kit: odd files imported or refused by name,
// loops made whole bars, the staged write that leaves nothing behind on a failure (a full
// disk too), leftovers of a crash, and deleting a kit.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "kits/KitError.h"
#include "kits/KitImporter.h"
#include "kits/KitPlan.h"
#include "kits/KitStore.h"
#include "kits/SoundFiles.h"
#include "support/ParamName.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using kitstest::Tone;

class KitImport : public testing::Test {
  protected:
    fs::path In(const std::string& name) const {
        fs::create_directories(dir / "in");
        return dir / "in" / name;
    }
    fs::path Kits() const { return dir / "kits"; }
    kits::ImportRequest Request(std::vector<fs::path> files, const std::string& name = "Mine") {
        kits::ImportRequest r;
        r.inputs = std::move(files);
        r.name = name;
        r.kitsDir = Kits();
        return r;
    }
    // A two-bar loop at 120 BPM (4 s).
    fs::path Loop(const std::string& name, double seconds = 4.0) {
        const fs::path p = In(name);
        kitstest::WriteWav16(p, Tone{seconds});
        return p;
    }
    std::string ImportError(const kits::ImportRequest& r) {
        try {
            kits::ImportKit(r);
        } catch (const kits::KitError& e) {
            return e.what();
        }
        return "";
    }
    // Everything in the kits folder (hidden entries too), sorted.
    std::vector<std::string> KitsFolder() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Kits(), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempDir dir;
};

struct OddFile {
    std::string name;
    std::function<void(const fs::path&)> write;
    std::string outcome;  // "" imported; else in the warning ("warn:...") or the refusal
};

// The sample file of a pad ("samples/NN-<name>.ogg").
fs::path SampleFile(const fs::path& kit, int pad) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d-", pad);
    for (const auto& e : fs::directory_iterator(kit / "samples"))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            return e.path();
    return kit / "samples" / (std::string(prefix) + "missing.ogg");
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::vector<OddFile> AllOddFiles() {
    using kitstest::WriteSound;
    return {
        {"mono.wav",
         [](const fs::path& p) {
             kitstest::WriteWav16(p, Tone{0.5, 44100, 1});
         },
         ""},
        {"eight-bit.wav",
         [](const fs::path& p) { WriteSound(p, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, Tone{0.5}); }, ""},
        {"hires.flac",
         [](const fs::path& p) {
             WriteSound(p, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, Tone{0.5, 96000});
         },
         ""},
        {"float.aiff",
         [](const fs::path& p) {
             WriteSound(p, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, Tone{0.5, 48000});
         },
         ""},
        {"vorbis.ogg",
         [](const fs::path& p) { WriteSound(p, SF_FORMAT_OGG | SF_FORMAT_VORBIS, Tone{0.5}); }, ""},
        {"real.mp3", [](const fs::path& p) { kitstest::WriteMp3(p, Tone{0.5}); }, ""},
        {"clipped.wav",
         [](const fs::path& p) {
             WriteSound(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Tone{0.5, 44100, 2, 220, 1.6});
         },
         "warn:clipped.wav: is clipped"},
        {"mislabelled.wav", [](const fs::path& p) { kitstest::WriteMp3(p, Tone{0.5}); },
         "warn:mislabelled.wav: holds MP3 audio, not WAV as its name says"},
        {"empty.wav", [](const fs::path& p) { WriteBytes(p, ""); }, "empty.wav: is empty"},
        {"noise.wav", [](const fs::path& p) { WriteBytes(p, std::string(4000, '\x5a')); },
         "noise.wav: is not a sound file that can be read"},
        {"truncated.flac",
         [](const fs::path& p) {
             WriteSound(p, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, Tone{1.0});
             fs::resize_file(p, 60);
         },
         "truncated.flac: "},
        {"fifo.wav", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); },
         "fifo.wav: is not a regular file"},
        {"huge.wav",
         [](const fs::path& p) {
             WriteSound(p, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, Tone{606, 8000, 1, 220, 0.3, true});
         },
         "huge.wav: lasts 606 s; a sound may last 10 minutes at most"},
        {"surround.wav",
         [](const fs::path& p) {
             WriteSound(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Tone{0.5, 44100, 6});
         },
         "surround.wav: has 6 channels"},
        {"ultrasonic.wav",
         [](const fs::path& p) {
             WriteSound(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Tone{0.2, 384000});
         },
         "ultrasonic.wav: has a sample rate of 384000 Hz; 8000 to 192000 Hz can be imported"},
        {"silence.wav",
         [](const fs::path& p) {
             kitstest::WriteWav16(p, Tone{0.5, 44100, 2, 220, 0.3, true});
         },
         "silence.wav: is silent"},
    };
}

class OddFiles : public KitImport, public testing::WithParamInterface<OddFile> {};

// Each odd file beside a good loop: imported (converted to 44.1 kHz stereo), imported with
// a warning, or the import refused with the file's name and the reason.
TEST_P(OddFiles, ImportedOrRefusedByName) {
    const OddFile& c = GetParam();
    const fs::path odd = In(c.name);
    c.write(odd);
    kits::ImportRequest r = Request({Loop("groove.wav"), odd});
    const bool refused = !c.outcome.empty() && c.outcome.rfind("warn:", 0) != 0;
    if (refused) {
        const std::string error = ImportError(r);
        EXPECT_NE(error.find("1 of 2 files refused"), std::string::npos) << error;
        EXPECT_NE(error.find(c.outcome), std::string::npos) << error;
        EXPECT_EQ(KitsFolder(), std::vector<std::string>{}) << "nothing written";
        return;
    }
    const kits::ImportResult result = kits::ImportKit(r);
    ASSERT_EQ(result.sounds.size(), 2u);
    std::string warnings;
    for (const auto& w : result.warnings)
        warnings += w + "\n";
    if (c.outcome.empty()) {
        EXPECT_EQ(warnings, "");
    } else {
        EXPECT_NE(warnings.find(c.outcome.substr(5)), std::string::npos) << warnings;
    }
    // The one-shot as the kit holds it: 44.1 kHz stereo, as long as the file was.
    const kitstest::Decoded d = kitstest::Decode(SampleFile(result.dir, 1));
    EXPECT_EQ(d.rate, 44100);
    EXPECT_EQ(d.channels, 2);
    EXPECT_NEAR(static_cast<double>(d.Frames()) / 44100, 0.5, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Kits, OddFiles, testing::ValuesIn(AllOddFiles()),
                         [](const auto& info) { return testsupport::ParamName(info.param.name); });

// Loops made whole bars to the frame: 4.0 s exact, 4.04 s (1 % long: time-stretched) and
// 8.003 s (a hair long: resampled) at 120 BPM, all multiples of one bar of 88200 frames, so
// they stay in phase however long they play.
TEST_F(KitImport, LoopsBecomeWholeBarsToTheFrame) {
    const kits::ImportResult r =
        kits::ImportKit(Request({Loop("a.wav", 4.0), Loop("b.wav", 4.04), Loop("c.wav", 8.003)}));
    EXPECT_EQ(r.bpm, 120);
    EXPECT_TRUE(r.bpmEstimated);
    ASSERT_EQ(r.sounds.size(), 3u);
    const std::vector<std::string> changes = {"", "stretched -0.99 %", "resampled"};
    const std::vector<size_t> frames = {2 * 88200, 2 * 88200, 4 * 88200};
    for (size_t i = 0; i < 3; ++i) {
        const kits::ImportedSound& s = r.sounds[i];
        EXPECT_TRUE(s.loop) << s.file;
        EXPECT_EQ(s.change, changes[i]) << s.file;
        const kitstest::Decoded d = kitstest::Decode(SampleFile(r.dir, s.pad));
        EXPECT_EQ(d.Frames(), frames[i]) << s.file;
        EXPECT_EQ(d.Frames() % kits::BarFrames(120), 0u) << s.file;
    }
    // One loop per group, each in a mixer channel of its own.
    EXPECT_EQ(r.sounds[0].pad, 0);
    EXPECT_EQ(r.sounds[1].pad, 6);
    EXPECT_EQ(r.sounds[2].pad, 12);
}

TEST_F(KitImport, TheGivenTempoWinsOverTheEstimate) {
    const kits::ImportResult r = kits::ImportKit([&] {
        auto req = Request({Loop("a.wav", 4.0)});
        req.bpm = 60;
        return req;
    }());
    EXPECT_EQ(r.bpm, 60);
    EXPECT_FALSE(r.bpmEstimated);
    EXPECT_EQ(r.sounds[0].bars, 1);
}

TEST_F(KitImport, RefusalsNameTheKitsRules) {
    EXPECT_NE(ImportError(Request({Loop("a.wav")}, "../evil")).find("kit name \"../evil\""),
              std::string::npos);
    EXPECT_NE(ImportError(Request({dir / "nothing"})).find("no such file or folder"),
              std::string::npos);
    // More than 48 sounds: refused with the list of files.
    std::vector<fs::path> many;
    for (int i = 0; i < 49; ++i) {
        many.push_back(In("s" + std::to_string(i) + ".wav"));
        WriteBytes(many.back(), "x");
    }
    const std::string tooMany = ImportError(Request(many));
    EXPECT_NE(tooMany.find("cannot import 49 sounds: a kit has 48 pads"), std::string::npos);
    EXPECT_NE(tooMany.find("\n  s48.wav"), std::string::npos) << tooMany;
    // A second kit of the same name.
    kits::ImportKit(Request({Loop("a.wav")}, "Twice"));
    EXPECT_NE(ImportError(Request({Loop("a.wav")}, "twice")).find("exists already"),
              std::string::npos);
}

// The kit's sounds together last at most 15 minutes: the file that passes it is refused
// from its header, before it is decoded.
TEST_F(KitImport, TheSoundsTogetherHaveALimit) {
    const Tone eightMinutes{480, 8000, 1, 220, 0.3};
    kitstest::WriteSound(In("a oneshot.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_U8, eightMinutes);
    kitstest::WriteSound(In("b oneshot.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_U8, eightMinutes);
    const std::string error = ImportError(Request({In("a oneshot.wav"), In("b oneshot.wav")}));
    EXPECT_NE(error.find("b oneshot.wav: lasts 480 s; with the sounds before it, the kit would "
                         "last more than 15 minutes in all"),
              std::string::npos)
        << error;
}

// A failure while the kit is written (here the fourth file) leaves no trace, and the kits
// already there are untouched; a full disk says so.
TEST_F(KitImport, AFailedWriteLeavesNothingAndKeepsTheOtherKits) {
    const kits::ImportResult first = kits::ImportKit(Request({Loop("a.wav")}, "First"));
    std::ifstream in(first.dir / "catalog.json");
    const std::string catalog((std::istreambuf_iterator<char>(in)), {});
    for (int failAt : {1, 4, 6}) {
        int writes = 0;
        kits::ImportRequest r = Request({Loop("a.wav"), Loop("b.wav")}, "Second");
        r.beforeWrite = [&](const fs::path&) { return ++writes == failAt ? ENOSPC : 0; };
        const std::string error = ImportError(r);
        EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
        EXPECT_NE(error.find("cannot write "), std::string::npos) << error;
        EXPECT_EQ(KitsFolder(), std::vector<std::string>{"user-first"}) << "after write " << failAt;
    }
    std::ifstream again(first.dir / "catalog.json");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), catalog);
}

// What a killed import or deletion leaves (a staging folder of a process that is gone)
// is cleared at the next start or import; a running one's is kept.
TEST_F(KitImport, LeftoversOfAProcessThatIsGoneAreRemoved) {
    fs::create_directories(Kits() / ".import-user-x-999999999-0/samples");
    fs::create_directories(Kits() / ".delete-user-y-999999999-3");
    const std::string mine = ".import-user-z-" + std::to_string(::getpid()) + "-7";
    fs::create_directories(Kits() / mine);
    EXPECT_EQ(kits::KitStore(Kits()).RemoveLeftovers(), 2u);
    EXPECT_EQ(KitsFolder(), std::vector<std::string>{mine});
}

TEST_F(KitImport, DeletingRemovesTheKitAndOnlyImportedKitsCanGo) {
    kits::ImportKit(Request({Loop("a.wav")}, "Keep"));
    kits::ImportKit(Request({Loop("a.wav")}, "Gone"));
    const kits::KitStore store(Kits());
    EXPECT_EQ(store.Labels(), (std::vector<std::string>{"user-gone", "user-keep"}));
    store.Delete("user-gone");
    EXPECT_EQ(store.Labels(), std::vector<std::string>{"user-keep"});
    EXPECT_EQ(KitsFolder(), std::vector<std::string>{"user-keep"});
    fs::create_directories(Kits() / "house");
    for (const char* label : {"house", "user-gone", "../kits/user-keep", "user-keep/.."})
        EXPECT_THROW(store.Delete(label), kits::KitError) << label;
    EXPECT_TRUE(fs::exists(Kits() / "user-keep" / "catalog.json"));
    EXPECT_TRUE(fs::exists(Kits() / "house"));
}

}  // namespace
