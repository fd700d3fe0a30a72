// A session's tempo as the kit's tempo in hundredths of a percent, clamped to the engine's
// 50..200 % with a message.

#include "engine/LinkTempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/ParamName.h"

namespace {

// Checks how engine::LinkTempo::For turns a session's bpm and the kit's whole bpm into a ratio in
// hundredths of a percent, where 10000 is the kit's own tempo. Each row of the table becomes one
// run of the single test body, which compares ratio, flag and exact message.
struct TempoCase {
    const char* name;
    double sessionBpm;
    int kitBpm;
    int hundredths;
    const char* message;  // empty: not clamped
};

class LinkTempoTest : public ::testing::TestWithParam<TempoCase> {};

TEST_P(LinkTempoTest, FollowsTheSessionWithinTheKitsRange) {
    const TempoCase& c = GetParam();
    const engine::LinkTempo t = engine::LinkTempo::For(c.sessionBpm, c.kitBpm);
    EXPECT_EQ(t.hundredths, c.hundredths);
    // The flag is derived from the message: a row with text expects clamped to be true, even where
    // the tempo cannot be followed and the ratio stays 10000.
    EXPECT_EQ(t.clamped, std::string(c.message) != "");
    EXPECT_EQ(t.message, c.message);
}

// 121 / 120 is 1.00833, hence 10083. 62.4994 / 125 comes to 4999.952 hundredths, which must round
// to 5000 and count as inside the range, without a message.
INSTANTIATE_TEST_SUITE_P(
    Sessions, LinkTempoTest,
    ::testing::Values(
        TempoCase{"the kit's own", 125.0, 125, 10000, ""},
        TempoCase{"between two percentages", 121.0, 120, 10083, ""},
        TempoCase{"Link's microsecond beats", 120.99994353, 120, 10083, ""},
        TempoCase{"at the low end", 62.5, 125, 5000, ""},
        TempoCase{"at the high end", 250.0, 125, 20000, ""},
        TempoCase{"half a hundredth inside", 62.4994, 125, 5000, ""},
        TempoCase{"too slow", 40.0, 125, 5000,
                  "Link: the session's tempo 40.00 bpm is outside 50..200 % of the kit's 125 "
                  "bpm; playing at 62.50 bpm (50 %)"},
        TempoCase{"too fast", 300.0, 120, 20000,
                  "Link: the session's tempo 300.00 bpm is outside 50..200 % of the kit's 120 "
                  "bpm; playing at 240.00 bpm (200 %)"},
        TempoCase{"not a number", std::nan(""), 120, 10000,
                  "Link: the session's tempo cannot be followed; the kit's tempo stays"},
        TempoCase{"no tempo", 0.0, 120, 10000,
                  "Link: the session's tempo cannot be followed; the kit's tempo stays"}),
    [](const auto& info) { return testsupport::ParamName(info.param.name); });

}  // namespace
