// The generated content directory: sample lengths, loudness, loop joins, catalogue.

#include <ebur128.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>

#include "ContentBuilder.h"
#include "KitPeak.h"
#include "PadkitTestUtil.h"
#include "SoundRenderer.h"
#include "TruePeak.h"

namespace padkit_test {
namespace {

using padkittest::TruePeakDb;

namespace fs = std::filesystem;

// Checks the built content directory against the recipes it was made from. Recipes and Samples
// load their data on first use and keep it for the rest of the process; Samples finds each recipe
// sound in catalog.json and decodes the file named there, and the tests for length, loudness, mix
// peak and loop joins all read that one list. The catalogue and metadata tests parse the JSON
// files themselves. Two tests need no built content: one checks the bar arithmetic, the other
// tries the join measure on generated sines.
const std::vector<padkit::PresetRecipe>& Recipes() {
    static const auto recipes = padkit::LoadRecipes(RecipesDir().string(), "");
    return recipes;
}

// Every sample of every preset, decoded once per test process.
struct Sample {
    // Points into the static vector behind Recipes(), which stays in place and unchanged for the
    // life of the process.
    const padkit::PresetRecipe* recipe;
    // Index into the recipe's sounds; divided by 6 it gives the mixer channel, so id 13 belongs to
    // channel 2.
    size_t id;
    std::string location;
    Decoded pcm;
};

const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = [] {
        std::vector<Sample> out;
        auto catalog = ReadJson(ContentDir() / "catalog.json");
        for (const auto& r : Recipes())
            for (size_t id = 0; id < r.sounds.size(); ++id) {
                // Ids are padded to two digits to match the catalogue's keys: id 7 of house is
                // looked up as house/sample/07.
                std::string key = r.label + "/sample/" + (id < 10 ? "0" : "") + std::to_string(id);
                std::string location;
                for (const auto& a : catalog["assets"])
                    if (a["key"] == key)
                        location = a["location"];
                // A throw leaves the static list uninitialised, so the next test that calls
                // Samples() builds it again and fails with the same message instead of working on
                // a partial list.
                if (location.empty())
                    throw std::runtime_error(key + " is not in the catalogue");
                out.push_back({&r, id, location, DecodeVorbis(ReadFile(LocationPath(location)))});
            }
        return out;
    }();
    return samples;
}

TEST(PadkitContent, EverySampleDecodesToWholeBarsOrItsOneShotLength) {
    // Three presets of 48 samples. The check also keeps the loop below from passing on an empty
    // list.
    ASSERT_EQ(Samples().size(), 144u);
    for (const auto& s : Samples()) {
        const auto& spec = s.recipe->sounds[s.id];
        SCOPED_TRACE(s.location);
        EXPECT_EQ(s.pcm.rate, 44100);
        EXPECT_EQ(s.pcm.channels, 2);
        EXPECT_EQ(int64_t(s.pcm.Frames()), s.pcm.pcmTotal)
            << "decoder output differs from ov_pcm_total";
        if (spec.loop) {
            // Frames in one bar of four beats: at 125 bpm, 44100 * 60 * 4 / 125 = 84672. The
            // division leaves no remainder at the tempos the presets use; at a tempo where it did,
            // this would round down.
            const int64_t bar = 44100LL * 60 * 4 / s.recipe->bpm;
            EXPECT_EQ(s.pcm.pcmTotal % bar, 0) << "not a whole number of bars";
            EXPECT_EQ(s.pcm.pcmTotal, bar * spec.bars);
            EXPECT_TRUE(spec.bars == 2 || spec.bars == 4);
        } else {
            EXPECT_EQ(s.pcm.pcmTotal, std::llround(spec.seconds * 44100));
            // A clean tail: the last 10 ms are (close to) silent.
            int peak = 0;
            // 10 ms are 441 frames, and with two interleaved channels 882 values. The subtraction
            // is unsigned, so the clip must hold at least that many.
            for (size_t i = s.pcm.samples.size() - 882; i < s.pcm.samples.size(); ++i)
                peak = std::max(peak, std::abs(int(s.pcm.samples[i])));
            EXPECT_LT(peak, 200) << "one-shot does not fade out";
        }
    }
}

TEST(PadkitContent, BarLengthsAreExactAtThePresetTempos) {
    struct Case {
        int bpm;
        size_t frames;
    };
    // Each value is 10584000 / bpm, with 10584000 = 44100 * 240, and comes out whole: 10584000 /
    // 140 = 75600.
    for (Case c : {Case{125, 84672}, Case{140, 75600}, Case{90, 117600}}) {
        padkit::PresetRecipe r;
        r.bpm = c.bpm;
        EXPECT_EQ(r.BarFrames(), c.frames) << c.bpm;
    }
}

padkit::Stereo ToStereo(const Decoded& d) {
    padkit::Stereo s(d.Frames());
    // Splits interleaved 16-bit data: frame i has its left value at 2i and its right one at 2i +
    // 1. Dividing by 32768 maps -32768 to exactly -1.0, and 32767 to just under 1.0.
    for (size_t i = 0; i < d.Frames(); ++i) {
        s.l[i] = d.samples[2 * i] / 32768.0f;
        s.r[i] = d.samples[2 * i + 1] / 32768.0f;
    }
    return s;
}

// Every sound keeps the balance its recipe sets: its loudness is its target less one gain
// common to the whole kit (the kit's mix headroom, never a boost), within 1 dB.
TEST(PadkitContent, LoudnessKeepsTheRecipeBalanceWithoutClipping) {
    std::map<std::string, std::vector<double>> offsets;  // per kit: LUFS - target
    for (const auto& s : Samples()) {
        SCOPED_TRACE(s.location);
        ebur128_state* st = ebur128_init(2, 44100, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
        ASSERT_NE(st, nullptr);
        // The last argument counts frames, not values; passing samples.size() would make the
        // library read twice the length of the buffer.
        ebur128_add_frames_short(st, s.pcm.samples.data(), s.pcm.Frames());
        double lufs = 0, tpl = 0, tpr = 0;
        ebur128_loudness_global(st, &lufs);
        ebur128_true_peak(st, 0, &tpl);
        ebur128_true_peak(st, 1, &tpr);
        ebur128_destroy(&st);
        const auto& spec = s.recipe->sounds[s.id];
        // A sound's own loudness target wins; without one, the target of its channel of six sounds
        // applies.
        double target = spec.lufs.value_or(s.recipe->loudness[s.id / 6]);
        offsets[s.recipe->label].push_back(lufs - target);
        // The library gives the true peak as a linear amplitude, hence the conversion to dB; -0.3
        // dB is an amplitude of about 0.966.
        EXPECT_LT(20 * std::log10(std::max(tpl, tpr)), -0.3) << "true peak too close to full scale";
        int clipped = 0;
        for (int16_t v : s.pcm.samples)
            clipped += (v == 32767 || v == -32768);
        EXPECT_EQ(clipped, 0);
    }
    for (auto& [kit, off] : offsets) {
        SCOPED_TRACE(kit);
        std::vector<double> sorted = off;
        std::sort(sorted.begin(), sorted.end());
        // The median stands for the kit's common gain, so a few sounds that are off cannot shift
        // it and hide themselves. With targets of -14 and -20 and a kit turned down by 3 dB, both
        // offsets are -3.
        const double common = sorted[sorted.size() / 2];
        // An offset above zero would mean that the kit was made louder than its targets; half a dB
        // is left for measuring error.
        EXPECT_LE(common, 0.5);
        for (double o : off)
            EXPECT_NEAR(o, common, 1.0);
    }
}

// The loudest mix of one loop per mixer channel that a shipped kit can make, as decoded
// from its files, peaks under -1 dBTP: the engine's limiter has nothing to do until the
// effects add level. The combination is found from the loops' oversampled extremes and
// measured again, mixed, with libebur128's own true-peak meter.
TEST(PadkitContent, LoudestOneLoopPerChannelMixPeaksUnderMinusOneDbtp) {
    std::map<std::string, std::vector<padkit::Stereo>> kits;
    // Runs parallel to kits: ids[kit][i] is the sample id of kits[kit][i]. The two must be filled
    // together, because the grouping by channel below relies on it.
    std::map<std::string, std::vector<size_t>> ids;
    for (const auto& s : Samples())
        if (s.recipe->sounds[s.id].loop) {
            kits[s.recipe->label].push_back(ToStereo(s.pcm));
            ids[s.recipe->label].push_back(s.id);
        }
    // A kit gets an entry only through a loop, so this fails if some recipe has none and would
    // otherwise be left out unnoticed.
    ASSERT_EQ(kits.size(), Recipes().size());
    for (auto& [kit, loops] : kits) {
        SCOPED_TRACE(kit);
        // Holds pointers into loops, so that vector must not grow or move until the mix has been
        // measured. A channel without loops keeps an empty list.
        std::vector<std::vector<const padkit::Stereo*>> channels(8);
        for (size_t i = 0; i < loops.size(); ++i)
            channels[ids[kit][i] / 6].push_back(&loops[i]);
        const padkit::KitPeak peak = padkit::LoudestCombination(channels);
        const double measured = TruePeakDb(padkit::MixCombination(channels, peak.choice));
        std::printf("%s: loudest one-loop-per-channel mix %.2f dBTP (libebur128 %.2f dBTP)\n",
                    kit.c_str(), peak.truePeakDb, measured);
        EXPECT_LT(peak.truePeakDb, -1.0);
        EXPECT_LT(measured, -1.0);
        // The two meters agree on that mix.
        EXPECT_NEAR(measured, peak.truePeakDb, 0.3);
        // It is a loud mix, not a quiet one that misses the point: the kit is not simply
        // turned down far below the ceiling.
        EXPECT_GT(peak.truePeakDb, -4.0);
    }
}

TEST(PadkitContent, LoopsJoinSeamlessly) {
    for (const auto& s : Samples()) {
        if (!s.recipe->sounds[s.id].loop)
            continue;
        SCOPED_TRACE(s.location);
        // The limit lies between what the sine test below expects of a smooth wrap, under 1, and
        // of a cut, over 10.
        EXPECT_LT(JoinRatio(s.pcm.samples, s.pcm.channels), 2.0);
    }
}

TEST(PadkitJoin, MeasureTellsACutFromASmoothWrap) {
    // 100 Hz in 44100 frames: a whole number of cycles wraps smoothly, 100.5 cycles does not.
    auto sine = [](double cycles) {
        std::vector<int16_t> x(2 * 44100);
        for (size_t i = 0; i < 44100; ++i)
            x[2 * i] = x[2 * i + 1] = int16_t(20000 * std::sin(2 * M_PI * cycles * i / 44100.0));
        return x;
    };
    EXPECT_LT(JoinRatio(sine(100), 2), 1.0);
    // The extra quarter cycle ends the buffer near the peak of 20000 while its first value is 0.
    // Neighbouring values inside the sine differ by at most about 286, so the jump at the wrap
    // stands out clearly.
    EXPECT_GT(JoinRatio(sine(100.25), 2), 10.0);
}

TEST(PadkitContent, CatalogueHashesAndSizesMatchTheFiles) {
    auto catalog = ReadJson(ContentDir() / "catalog.json");
    EXPECT_EQ(catalog["version"], 1);
    std::set<std::string> keys;
    std::map<std::string, int> perLabel;
    for (const auto& a : catalog["assets"]) {
        std::string key = a["key"], location = a["location"];
        SCOPED_TRACE(key);
        EXPECT_TRUE(keys.insert(key).second) << "duplicate key";
        auto bytes = ReadFile(LocationPath(location));
        EXPECT_EQ(bytes.size(), a["size"].get<size_t>());
        EXPECT_EQ(padkit::Sha256Hex(bytes), a["sha256"].get<std::string>());
        std::string kind = a["kind"];
        EXPECT_TRUE(kind == "bytes" || kind == "prefab" || kind == "image" || kind == "settings");
        for (const auto& l : a["labels"])
            perLabel[l.get<std::string>()]++;
        if (kind != "bytes") {
            EXPECT_EQ(location.rfind("remote://", 0), std::string::npos);
        }
    }
    for (const auto& r : Recipes()) {
        // An asset counts once under each label it carries, so a stray label on another asset
        // breaks this total of 51 too.
        EXPECT_EQ(perLabel[r.label], 48 + 3) << r.label;  // samples, grid, cover, meta
        for (const char* k : {"/grid", "/cover", "/meta"})
            EXPECT_TRUE(keys.count(r.label + k));
    }
    EXPECT_TRUE(keys.count("PresetMetaList"));
    // Known digest: the hash helper itself is right.
    EXPECT_EQ(padkit::Sha256Hex({'a', 'b', 'c'}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(PadkitContent, RemotePresetSamplesLiveUnderRemote) {
    auto catalog = ReadJson(ContentDir() / "catalog.json");
    for (const auto& a : catalog["assets"]) {
        if (a["kind"] != "bytes")
            continue;
        std::string label = a["labels"][0], location = a["location"];
        bool remote = label == "lofi";
        // Compares the prefix test with the expected flag, so one line checks both directions:
        // lofi samples must have the remote prefix and those of the other presets must not.
        EXPECT_EQ(location.rfind("remote://presets/" + label + "/samples/", 0) == 0, remote)
            << location;
        EXPECT_EQ(location.rfind("presets/" + label + "/samples/", 0) == 0, !remote) << location;
    }
    EXPECT_FALSE(fs::exists(ContentDir() / "presets" / "lofi" / "samples"));
}

TEST(PadkitContent, MetaManifestAndListAgreeWithRecipes) {
    auto list = ReadJson(ContentDir() / "PresetMetaList.json");
    ASSERT_EQ(list["presets"], nlohmann::json::array({"house/meta", "trap/meta", "lofi/meta"}));
    struct Expect {
        std::string label;
        int bpm;
    };
    // The tempos are written out here instead of being taken from Recipes(), so a changed recipe
    // fails this test until the table is changed as well.
    for (const Expect& e : {Expect{"house", 125}, Expect{"trap", 140}, Expect{"lofi", 90}}) {
        SCOPED_TRACE(e.label);
        auto meta = ReadJson(ContentDir() / "presets" / e.label / "meta.json");
        EXPECT_EQ(meta["Label"], e.label);
        EXPECT_EQ(meta["Bpm"], e.bpm);
        EXPECT_EQ(meta["Cover"], e.label + "/cover");
        EXPECT_EQ(meta["PadGrid"], e.label + "/grid");
        EXPECT_FALSE(meta["PresetName"].get<std::string>().empty());
        auto manifest = ReadJson(ContentDir() / "presets" / e.label / "manifest.json");
        EXPECT_EQ(manifest["label"], e.label);
        EXPECT_EQ(manifest["bpm"], e.bpm);
        ASSERT_EQ(manifest["samples"].size(), 48u);
        for (size_t i = 0; i < 48; ++i) {
            // The position in the manifest must equal the id, so the entries have to be complete
            // and in order, not merely 48 in number.
            EXPECT_EQ(manifest["samples"][i]["id"], i);
            std::string type = manifest["samples"][i]["type"];
            EXPECT_TRUE(type == "LOOP" || type == "ONESHOT");
        }
    }
}

}  // namespace
}  // namespace padkit_test
