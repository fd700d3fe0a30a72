// What an import makes of the user's sounds before touching audio: the tempo from the
// loops' lengths, loops against one-shots, refusals, the pad layout, and the kit's name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kits/KitName.h"
#include "kits/KitPlan.h"
#include "support/ParamName.h"

namespace {

using kits::Role;

double BarSeconds(double bpm) {
    return 240.0 / bpm;
}

struct TempoCase {
    int bpm;       // the loops' real tempo
    int expected;  // what the estimate says
};

class TempoFromLoops : public testing::TestWithParam<TempoCase> {};

// Loops of 1, 2 and 4 bars, one of them 1 % long: the estimate lands on their tempo, or on
// the double of a slow one (70 -> 140: the same bar lines, the loops 2, 4 and 8 bars; the
// tie goes to the tempo nearest 120, and --bpm overrides it).
TEST_P(TempoFromLoops, MostLoopsWholeBarsThenNearest120) {
    const auto [bpm, expected] = GetParam();
    const std::vector<double> loops = {BarSeconds(bpm), 2 * BarSeconds(bpm), 4 * BarSeconds(bpm),
                                       2 * BarSeconds(bpm) * 1.01};
    const kits::TempoEstimate e = kits::EstimateTempo(loops);
    EXPECT_EQ(e.bpm, expected);
    EXPECT_EQ(e.fitting, 4);
}

INSTANTIATE_TEST_SUITE_P(Kits, TempoFromLoops,
                         testing::Values(TempoCase{70, 140}, TempoCase{90, 90}, TempoCase{120, 120},
                                         TempoCase{128, 128}, TempoCase{174, 174}),
                         [](const auto& info) { return "Bpm" + std::to_string(info.param.bpm); });

TEST(KitTempo, TheMostLoopsWinOverTheNearestTo120) {
    // Two loops at 100 BPM and one at 120: 100 makes two whole, 120 one.
    const kits::TempoEstimate e =
        kits::EstimateTempo({2 * BarSeconds(100), 4 * BarSeconds(100), 2 * BarSeconds(120)});
    EXPECT_EQ(e.bpm, 100);
    EXPECT_EQ(e.fitting, 2);
    // No loops at all: 120.
    EXPECT_EQ(kits::EstimateTempo({}).bpm, 120);
}

TEST(KitTempo, BarsAreWholeFramesAndLoopsWithinTwoPercent) {
    EXPECT_EQ(kits::BarFrames(120), 88200u);
    EXPECT_EQ(kits::BarFrames(128), 82688u);  // 82687.5 rounded: every loop a multiple of it
    double error = 0;
    EXPECT_EQ(kits::WholeBars(4.0 * 1.019, 120, &error), 2);
    EXPECT_NEAR(error, 0.019, 1e-9);
    EXPECT_EQ(kits::WholeBars(4.0 * 1.021, 120), 0);
    EXPECT_EQ(kits::WholeBars(0.9, 120), 0);  // under half a bar
}

struct RoleCase {
    std::string file;
    double seconds;
    Role role;
    int bars;
    std::string says;  // in the refusal or the notice
};

class SoundRoles : public testing::TestWithParam<RoleCase> {};

// At 120 BPM (given): what length and name make of a sound.
TEST_P(SoundRoles, FromLengthAndName) {
    const RoleCase& c = GetParam();
    const kits::KitLayout kit = kits::PlanKit({{c.file, c.seconds}}, 120);
    ASSERT_EQ(kit.sounds.size(), 1u);
    const kits::PlannedSound& p = kit.sounds[0];
    EXPECT_EQ(p.role, c.role);
    EXPECT_EQ(p.bars, c.bars);
    const std::string text = p.role == Role::Refused ? p.reason : p.notice;
    if (c.says.empty()) {
        EXPECT_EQ(text, "");
    } else {
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
    if (p.role == Role::Refused) {
        EXPECT_EQ(p.reason.rfind(c.file + ": ", 0), 0u) << "names the file: " << p.reason;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kits, SoundRoles,
    testing::Values(RoleCase{"kick.wav", 0.4, Role::Oneshot, 0, ""},
                    RoleCase{"groove.wav", 4.0, Role::Loop, 2, ""},
                    RoleCase{"groove-off.wav", 4.06, Role::Loop, 2, ""},
                    RoleCase{"crash.wav", 3.1, Role::Oneshot, 0, "imported as a one-shot"},
                    RoleCase{"pad drone.wav", 7.0, Role::Refused, 0, "too long for a one-shot"},
                    RoleCase{"fill loop.wav", 3.1, Role::Refused, 0, "named a loop"},
                    RoleCase{"blip_loop.wav", 0.5, Role::Refused, 0, "shorter than a bar"},
                    RoleCase{"riser oneshot.wav", 8.0, Role::Oneshot, 0, ""},
                    RoleCase{"long one-shot.wav", 31.0, Role::Refused, 0, "at most 30 s"},
                    RoleCase{"Chords_LOOP_2.flac", 8.0, Role::Loop, 4, ""}),
    [](const auto& info) { return testsupport::ParamName(info.param.file); });

TEST(KitNames, LabelsPadLabelsAndGroups) {
    EXPECT_EQ(kits::HintOfName("Kick_oneshot-2"), kits::NameHint::Oneshot);
    EXPECT_EQ(kits::HintOfName("one shot snare"), kits::NameHint::Oneshot);
    EXPECT_EQ(kits::HintOfName("Drums Loop 3"), kits::NameHint::Loop);
    EXPECT_EQ(kits::HintOfName("loophole"), kits::NameHint::None);  // a word, not a part
    EXPECT_EQ(kits::PadLabelOf("Kick_oneshot-2"), "Kick 2");
    EXPECT_EQ(kits::PadLabelOf("a very long file name"), "a very long");
    EXPECT_EQ(kits::PadLabelOf("loop"), "loop");
    EXPECT_EQ(kits::GroupOf("Drums2 fill"), "drums");
}

TEST(KitNames, NameIsCheckedAndLabelIsNeverAPath) {
    EXPECT_EQ(kits::KitName::Problem("My Kit (2)"), "");
    EXPECT_EQ(kits::KitName::LabelOf("My Kit (2)"), "user-my-kit-2");
    for (const char* bad : {"", " Kit", "Kit ", "../../etc", "a/b", "---", "Caf\xC3\xA9",
                            "123456789012345678901234567890123", "tab\there"})
        EXPECT_NE(kits::KitName::Problem(bad), "") << bad;
    EXPECT_TRUE(kits::KitName::IsImportedLabel("user-my-kit-2"));
    for (const char* bad : {"house", "user-", "user-../x", "user-a--b", "user-A", "user-a/"})
        EXPECT_FALSE(kits::KitName::IsImportedLabel(bad)) << bad;
}

std::vector<kits::PlanInput> Inputs(const std::vector<std::pair<std::string, double>>& files) {
    std::vector<kits::PlanInput> in;
    for (const auto& [f, s] : files)
        in.push_back({f, s});
    return in;
}

TEST(KitLayout, LoopGroupsTakeChannelsOneShotsFillTheFreePads) {
    const kits::KitLayout kit = kits::PlanKit(Inputs({{"bass 1.wav", 4},
                                                      {"bass 2.wav", 4},
                                                      {"drums.wav", 8},
                                                      {"hat.wav", 0.2},
                                                      {"keys.wav", 2},
                                                      {"snare.wav", 0.3}}),
                                              0);
    EXPECT_EQ(kit.bpm, 120);
    EXPECT_TRUE(kit.estimated);
    ASSERT_EQ(kit.pads.size(), 48u);
    // bass: channel 1 (pads 0, 1); drums: channel 2 (pad 6); keys: channel 3 (pad 12).
    EXPECT_EQ(kit.pads[0], 0);
    EXPECT_EQ(kit.pads[1], 1);
    EXPECT_EQ(kit.pads[6], 2);
    EXPECT_EQ(kit.pads[12], 4);
    // One-shots in the first free pads, the rest inert.
    EXPECT_EQ(kit.pads[2], 3);
    EXPECT_EQ(kit.pads[3], 5);
    EXPECT_EQ(std::count(kit.pads.begin(), kit.pads.end(), -1), 42);
}

TEST(KitLayout, MoreGroupsThanChannelsPackTheLoops) {
    std::vector<std::pair<std::string, double>> files;
    for (int i = 0; i < 9; ++i)
        files.push_back({std::string(1, static_cast<char>('a' + i)) + ".wav", 4});
    const kits::KitLayout kit = kits::PlanKit(Inputs(files), 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(kit.pads[i], i);
}

}  // namespace
