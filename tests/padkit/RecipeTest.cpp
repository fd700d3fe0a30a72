// Broken recipes and bad command lines give one clear message naming file and field.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "PadkitTestUtil.h"
#include "support/TempDir.h"

namespace padkit_test {
namespace {

using nlohmann::json;

// Damages a good recipe in one place at a time and checks that the error text names the file and
// the field. ValidRecipe rereads house.json from the source tree on each call, so every case
// starts from an undamaged copy. Most cases go through ParseRecipeText in this process, while the
// command-line test runs the built padkit program through RunPadkit and looks at its status and
// output. That test therefore needs the binary to exist.
json ValidRecipe() {
    return ReadJson(RecipesDir() / "house.json");
}

TEST(PadkitRecipe, TheShippedRecipesParse) {
    // 48 sounds and 16 effects add up to the 64 pads of a grid.
    for (const char* f : {"house.json", "trap.json", "lofi.json"}) {
        auto r = padkit::ParseRecipe((RecipesDir() / f).string());
        EXPECT_EQ(r.sounds.size(), 48u) << f;
        EXPECT_EQ(r.fx.size(), 16u) << f;
    }
}

TEST(PadkitRecipe, BrokenRecipesNameFileAndField) {
    // One kind of damage: breakIt edits the recipe in place, message is a piece of text the error
    // must contain, and what labels a failure.
    struct Case {
        const char* what;
        std::function<void(json&)> breakIt;
        const char* message;
    };
    // The cases depend on the contents of house.json, for example that the first layer of
    // sounds[0] is a kick and that fx[9] is a distortion, so reordering that recipe means updating
    // the indices here. For the tempo case, a bar of four beats at 44100 Hz and 123 bpm would take
    // 10584000 / 123 = 86048.78 frames, while 125 bpm gives exactly 84672.
    const std::vector<Case> cases = {
        {"unknown voice", [](json& j) { j["sounds"][3]["layers"][0]["voice"] = "kik"; },
         "house.json: sounds[3].layers[0].voice: unknown voice \"kik\""},
        {"bad step", [](json& j) { j["sounds"][0]["layers"][0]["steps"] = "X..?"; },
         "house.json: sounds[0].layers[0].steps: unexpected character '?'"},
        {"steps do not tile", [](json& j) { j["sounds"][0]["layers"][0]["steps"] = "X.."; },
         "house.json: sounds[0].layers[0].steps: 3 steps do not tile a loop of 32 steps"},
        {"47 sounds", [](json& j) { j["sounds"].erase(47); },
         "house.json: sounds: expected 48 sounds"},
        {"unknown field", [](json& j) { j["sounds"][5]["colour"] = "red"; },
         "house.json: sounds[5].colour: unknown field"},
        {"unknown voice parameter",
         [](json& j) {
             // Two parameters are set, but the message has to blame punchy and not tune.
             j["sounds"][0]["layers"][0]["p"] = {{"tune", 50}, {"punchy", 1}};
         },
         "house.json: sounds[0].layers[0].p.punchy: unknown parameter of voice \"kick\""},
        {"tempo without whole-frame bars", [](json& j) { j["bpm"] = 123; },
         "house.json: bpm: a bar at this tempo is not a whole number of frames"},
        {"note value outside the list", [](json& j) { j["fx"][0]["note"] = "1|3"; },
         "house.json: fx[0].note: expected one of"},
        {"tempo-synced pad left disabled", [](json& j) { j["fx"][2]["note"] = "disabled"; },
         "house.json: fx[2].note: a tempo-synced pad needs a note value"},
        {"distortion out of range", [](json& j) { j["fx"][9]["gain"] = 2.0; },
         "house.json: fx[9].gain: value 2 is outside 0 .. 1.5"},
        {"loop with odd bar count", [](json& j) { j["sounds"][0]["bars"] = 3; },
         "house.json: sounds[0].bars: a loop is 1, 2, 4 or 8 bars"},
        {"unknown effect", [](json& j) { j["sounds"][18]["fx"][0]["type"] = "shimmer"; },
         "house.json: sounds[18].fx[0].type: unknown effect \"shimmer\""},
        {"mode on a drum", [](json& j) { j["sounds"][0]["layers"][0]["mode"] = "chord"; },
         "house.json: sounds[0].layers[0].mode: voice \"kick\" plays no notes"},
        {"missing label", [](json& j) { j.erase("label"); }, "house.json: label: missing field"},
        {"bad key", [](json& j) { j["key"] = "H minor"; },
         "house.json: key: unknown note name \"H\""},
    };
    for (const auto& c : cases) {
        // A fresh copy per case keeps faults from piling up, where an earlier one could hide the
        // one under test.
        json j = ValidRecipe();
        c.breakIt(j);
        try {
            // The recipe is parsed from memory; the file name is passed only so that it can appear
            // in the message.
            padkit::ParseRecipeText(j.dump(), "house.json");
            // Reached only when nothing was thrown. It does not end the test, so the remaining
            // cases still run.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const padkit::RecipeError& e) {
            // Looks for a fragment, so an expected message may stop early, as "expected one of"
            // does before the list of values.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

TEST(PadkitRecipe, InvalidJsonNamesTheFile) {
    try {
        padkit::ParseRecipeText("{ \"label\": ", "trap.json");
        ADD_FAILURE() << "accepted";
    } catch (const padkit::RecipeError& e) {
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        // The rest of the message is left open.
        EXPECT_EQ(std::string(e.what()).rfind("trap.json: not valid JSON", 0), 0u) << e.what();
    }
}

// The status is what pclose returns, a wait status and not a plain exit code, so the tests compare
// it only with 0. It stays -1 when the process could not be started.
struct CommandResult {
    int status;
    std::string output;
};

// Runs the program through the shell and merges its error output into the captured text. Args are
// passed on unquoted, so callers put the quotes around paths themselves.
CommandResult RunPadkit(const std::string& args) {
    std::string cmd = "'" + PadkitBinary().string() + "' " + args + " 2>&1";
    CommandResult r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[512];
    // Output is read to its end before pclose, so the program can finish writing. Lines longer
    // than the buffer arrive in pieces and are joined again by the append.
    while (fgets(buf, sizeof buf, p))
        r.output += buf;
    r.status = pclose(p);
    return r;
}

TEST(PadkitCommandLine, HelpAndBadArguments) {
    testsupport::TempDir dir;
    CommandResult help = RunPadkit("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("build"), std::string::npos);

    CommandResult noOut = RunPadkit("build");
    // A failed launch would also give a nonzero status, so the output check that follows is what
    // shows that padkit itself refused.
    EXPECT_NE(noOut.status, 0);
    EXPECT_NE(noOut.output.find("--out"), std::string::npos) << noOut.output;

    CommandResult noDir =
        RunPadkit("build --out '" + dir.Str() + "/c' --recipes '" + dir.Str() + "/none'");
    EXPECT_NE(noDir.status, 0);
    EXPECT_NE(noDir.output.find("recipe directory not found"), std::string::npos) << noDir.output;

    // A broken recipe stops the build with the file and field, and writes no catalogue.
    std::filesystem::create_directories(dir / "recipes");
    json j = ValidRecipe();
    j["sounds"][7]["layers"][0]["grid"] = 5;
    {
        // Leaving the block closes the stream, which puts the whole recipe on disk before padkit
        // reads it.
        std::ofstream out(dir / "recipes" / "house.json");
        out << j.dump();
    }
    CommandResult broken =
        RunPadkit("build --out '" + dir.Str() + "/c' --recipes '" + dir.Str() + "/recipes'");
    EXPECT_NE(broken.status, 0);
    EXPECT_NE(broken.output.find("house.json: sounds[7].layers[0].grid"), std::string::npos)
        << broken.output;
    // The output directory is the same one the previous failed run was given, so neither run may
    // have left a catalogue there.
    EXPECT_FALSE(std::filesystem::exists(dir / "c" / "catalog.json"));

    CommandResult badOnly = RunPadkit("build --out '" + dir.Str() + "/c' --only techno");
    EXPECT_NE(badOnly.status, 0);
    EXPECT_NE(badOnly.output.find("techno"), std::string::npos) << badOnly.output;
}

}  // namespace
}  // namespace padkit_test
