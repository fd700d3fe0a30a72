// The pad grid prefabs: 64 pads in runs of eight, names, types, effect settings, parts.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "PadkitTestUtil.h"

namespace padkit_test {
namespace {

using nlohmann::json;

// Checks the grid.json of three built kits as plain JSON, without the scene loader. Each test
// reads the grids again through Grid, walks the pads under "children" and uses PadType with
// IsFxType to choose between the rules for sound pads and those for effect pads. Component then
// fetches the fields of a named component. The content build must have filled ContentDir first,
// since a file that cannot be read throws and fails the test.
const char* kLabels[] = {"house", "trap", "lofi"};

json Grid(const std::string& label) {
    return ReadJson(ContentDir() / "presets" / label / "grid.json");
}

// Returns the fields of the first component with the given type. The reference points into the
// object passed in, so the caller has to keep that JSON alive. A missing component throws with the
// object's name, which fails the running test.
const json& Component(const json& object, const std::string& type) {
    for (const auto& c : object["components"])
        if (c["type"] == type)
            return c["fields"];
    throw std::runtime_error(object["name"].get<std::string>() + " has no " + type);
}

// EffectPadSettingsAreValid expects to meet all seven of these types in each kit. A pad whose type
// is not in this list is held to the rules for sound pads, so a new effect type has to be added
// here and in that count.
bool IsFxType(const std::string& t) {
    return t == "DelayFxPadAsset" || t == "StutterPadAsset" || t == "TremoloFxPadAsset" ||
           t == "DistortionFxPadAsset" || t == "FlangerFxPadAsset" || t == "LpfFxPadAsset" ||
           t == "PitchFxPadAsset";
}

// Relies on component order: the Image comes first and the pad's own asset type second.
// EveryPadHasItsFourParts checks the Image at index 0.
std::string PadType(const json& pad) {
    return pad["components"][1]["type"];
}

TEST(PadkitGrid, PadsComeInRunsOfEight) {
    for (const char* label : kLabels) {
        SCOPED_TRACE(label);
        json grid = Grid(label);
        EXPECT_EQ(grid["name"], "Grid");
        const auto& preset = Component(grid, "PresetAsset");
        EXPECT_EQ(preset["PresetMeta"]["asset"], std::string(label) + "/meta");
        // Eight runs of six sounds give 48. The sizes are asserted because the loop below indexes
        // both lists with the sound counter.
        ASSERT_EQ(preset["SoundReferences"].size(), 48u);
        ASSERT_EQ(preset["SoundPadLabels"].size(), 48u);
        const auto& layout = Component(grid, "GridLayout");
        EXPECT_EQ(layout["startAxis"], "vertical");
        EXPECT_EQ(layout["constraint"], "fixedRowCount");
        EXPECT_EQ(layout["constraintCount"], 6);
        const auto& merger = Component(grid, "GridLayoutMerger");
        // 8 by 6 makes 48 cells, as many as there are sound pads; the 16 effect pads are inactive.
        EXPECT_EQ(merger["xCount"], 8);
        EXPECT_EQ(merger["yCount"], 6);

        const auto& pads = grid["children"];
        ASSERT_EQ(pads.size(), 64u);
        auto manifest = ReadJson(ContentDir() / "presets" / label / "manifest.json");
        // Sounds and effects are counted apart from the pad index. The sound counter also indexes
        // the manifest, the references and the labels, so all three must list the sounds in the
        // order of the grid.
        int sound = 0, fx = 0;
        for (size_t i = 0; i < 64; ++i) {
            const json& pad = pads[i];
            SCOPED_TRACE(pad["name"].get<std::string>());
            size_t pos = i % 8;
            std::string type = PadType(pad);
            // In each run positions 5 and 7 are effects and the other six are sounds. Pad 13, for
            // example, is at position 5 of the second run and is the third effect, named "FxPad
            // (2)".
            if (pos == 5 || pos == 7) {
                EXPECT_TRUE(IsFxType(type)) << type;
                // The first effect pad has no number, and numbering goes on across the runs
                // instead of starting again in each.
                EXPECT_EQ(pad["name"], fx == 0 ? "FxPad" : "FxPad (" + std::to_string(fx) + ")");
                EXPECT_EQ(pad["active"], false);
                ++fx;
            } else {
                std::string expectType = manifest["samples"][sound]["type"] == "LOOP"
                                             ? "LoopPadAsset"
                                             : "OneshotPadAsset";
                EXPECT_EQ(type, expectType);
                EXPECT_EQ(pad["active"], true);
                // Ties the sound number to the run. Pad 14 holds sound 11, and 11 / 6 and 14 / 8
                // both give 1.
                EXPECT_EQ(sound / 6, int(i / 8)) << "sound pad outside its channel's run";
                char key[32];
                // The sound number is padded to two digits, so sound 7 of house has the key
                // "house/sample/07".
                std::snprintf(key, sizeof key, "%s/sample/%02d", label, sound);
                EXPECT_EQ(preset["SoundReferences"][sound]["asset"], key);
                EXPECT_EQ(Component(pad, type)["Text"], preset["SoundPadLabels"][sound]);
                ++sound;
            }
        }
        EXPECT_EQ(sound, 48);
        EXPECT_EQ(fx, 16);
    }
}

TEST(PadkitGrid, EffectPadSettingsAreValid) {
    const std::vector<double> notes = {1, 0.5, 0.25, 0.125, 0.0625, 0.03125};
    const std::vector<double> mods = {1, 1.5, 0.66667};
    // The tolerance only absorbs floating-point noise. Two thirds has to be written as the rounded
    // 0.66667; 0.6666667 is more than 1e-9 away and would be rejected.
    auto in = [](const std::vector<double>& list, double v) {
        for (double x : list)
            if (std::fabs(x - v) < 1e-9)
                return true;
        return false;
    };
    // The plus sign also rules out an empty label, and lower-case letters do not match.
    const std::regex labelRe("^[A-Z0-9 ./]+$");
    for (const char* label : kLabels) {
        SCOPED_TRACE(label);
        // Starts empty for each kit, so one kit cannot make up for an effect type that another
        // lacks.
        std::set<std::string> kinds;
        // The grid is held in a local because looping over a member of a temporary would leave the
        // loop with a dangling reference.
        const json grid = Grid(label);
        for (const auto& pad : grid["children"]) {
            std::string type = PadType(pad);
            if (!IsFxType(type))
                continue;
            SCOPED_TRACE(pad["name"].get<std::string>());
            kinds.insert(type);
            const json& f = pad["components"][1]["fields"];
            std::string text = f["Text"];
            EXPECT_TRUE(std::regex_match(text, labelRe)) << text;
            // A synced pad takes its time from a listed note value and modifier, an unsynced one
            // from a positive TimeMs. Effects without the TempoSync field skip both checks.
            if (f.contains("TempoSync")) {
                if (f["TempoSync"]) {
                    EXPECT_TRUE(in(notes, f["measurementValue"])) << f["measurementValue"];
                    EXPECT_TRUE(in(mods, f["modValue"])) << f["modValue"];
                } else {
                    EXPECT_GT(f["TimeMs"].get<double>(), 0);
                }
            }
            // Both bounds are inclusive. A field that is absent passes silently, which is why the
            // delay branch asks separately for Feedback and Mix.
            auto range = [&](const char* k, double lo, double hi) {
                if (!f.contains(k))
                    return;
                double v = f[k];
                EXPECT_GE(v, lo) << k;
                EXPECT_LE(v, hi) << k;
            };
            if (type == "DelayFxPadAsset") {
                range("Feedback", 0, 1);
                range("Mix", 0, 1);
                EXPECT_TRUE(f.contains("Feedback") && f.contains("Mix"));
            }
            // The upper limit of 1.5 is the same one that the recipe parser reports for a
            // distortion pad's gain.
            if (type == "DistortionFxPadAsset")
                range("Gain", 0, 1.5);
            if (type == "FlangerFxPadAsset") {
                range("Rate", 0, 10);
                range("Depth", 0, 1);
                range("Mix", 0, 1);
            }
            if (type == "LpfFxPadAsset")
                range("LpfFreq", 10, 22000);
            if (type == "PitchFxPadAsset")
                range("Pitch", 0, 5);
        }
        // Every preset offers the whole palette of effects.
        EXPECT_EQ(kinds.size(), 7u);
    }
}

TEST(PadkitGrid, EveryPadHasItsFourParts) {
    // Four parts (slider fill, slider back, pad, text) in four states (inactive, active, waiting,
    // loading) make 16 names. The size check below leaves no room for further fields.
    const std::vector<std::string> colorFields = {
        "SliderInactiveFillColor", "SliderInactiveBackColor", "SliderActiveFillColor",
        "SliderActiveBackColor",   "SliderWaitingFillColor",  "SliderWaitingBackColor",
        "SliderLoadingFillColor",  "SliderLoadingBackColor",  "PadInactiveColor",
        "PadActiveColor",          "PadWaitingColor",         "PadLoadingColor",
        "TextInactiveColor",       "TextActiveColor",         "TextWaitingColor",
        "TextLoadingColor"};
    // Six upper-case hex digits with an optional further pair: "#FFFFFFCC" matches, "#fff" does
    // not.
    const std::regex colorRe("^#[0-9A-F]{6}([0-9A-F]{2})?$");
    for (const char* label : kLabels) {
        const json grid = Grid(label);
        for (const auto& pad : grid["children"]) {
            std::string name = pad["name"];
            SCOPED_TRACE(std::string(label) + " " + name);
            EXPECT_EQ(pad["components"][0]["type"], "Image");
            EXPECT_EQ(Component(pad, "Image")["cornerRadius"], 18);
            const json& colors = Component(pad, "Colors");
            ASSERT_EQ(colors.size(), 16u);
            for (const auto& k : colorFields)
                EXPECT_TRUE(std::regex_match(colors[k].get<std::string>(), colorRe)) << k;
            EXPECT_EQ(colors["PadLoadingColor"], "#2A2D38");
            EXPECT_EQ(colors["TextLoadingColor"], "#5C6273");
            // With both colours equal, the fill cannot be told from its background while a pad is
            // loading.
            EXPECT_EQ(colors["SliderLoadingFillColor"], colors["SliderLoadingBackColor"]);
            // Only the colours shared by a whole group of pads are pinned to exact values; the
            // others just have to be well formed.
            if (!IsFxType(PadType(pad))) {
                EXPECT_EQ(colors["SliderActiveFillColor"], "#FFFFFFCC");
                EXPECT_EQ(colors["TextActiveColor"], "#111319");
            } else {
                EXPECT_EQ(colors["PadInactiveColor"], "#3A3F52");
                EXPECT_EQ(colors["PadActiveColor"], "#3C78FF");
            }
            // The children are read by index below, so their number is asserted first and their
            // order, Label before Progress, is part of the format.
            ASSERT_EQ(pad["children"].size(), 2u);
            const json& text = pad["children"][0];
            EXPECT_EQ(text["name"], "Label");
            EXPECT_EQ(Component(text, "Text")["fontSize"], 30);
            EXPECT_EQ(Component(text, "Text")["bold"], true);
            const json& progress = pad["children"][1];
            EXPECT_EQ(progress["name"], "Progress");
            const json& slider = Component(progress, "SliderWithRefs");
            EXPECT_EQ(slider["minValue"], 0);
            EXPECT_EQ(slider["maxValue"], 1);
            EXPECT_EQ(slider["interactable"], false);
            // The reference is a path that starts with the pad's own name, such as "FxPad
            // (2)/Progress/Fill". A pad renamed without its slider would fail here.
            EXPECT_EQ(slider["fillRect"]["object"], name + "/Progress/Fill");
            ASSERT_EQ(progress["children"].size(), 2u);
            EXPECT_EQ(progress["children"][0]["name"], "Background");
            EXPECT_EQ(progress["children"][1]["name"], "Fill");
            // The result is dropped on purpose: the call throws if there is no Image, and that is
            // the check.
            Component(progress["children"][0], "Image");
            Component(progress["children"][1], "Image");
        }
    }
}

}  // namespace
}  // namespace padkit_test
