// The drift controller against a simulated clock: a clock that runs fast or slow by tens
// of ppm (another machine's crystal, a bar rounded to whole frames) and starts a little off
// is brought into phase by rate nudges alone, within the bound and without a step.

#include "sync/DriftController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "support/ParamName.h"

namespace {

struct DriftCase {
    const char* name;
    double driftPpm;       // how much faster than the reference the clock runs at rate 1
    double startErrorMs;   // how far ahead it starts
    double jitterMs;       // noise on every measurement (the driver's wake-up)
    double settleSeconds;  // by when it must be within the bound
    double boundMs;        // what is left: the jitter the smoothing lets through
};

class DriftControllerTest : public ::testing::TestWithParam<DriftCase> {};

TEST_P(DriftControllerTest, ConvergesByNudgesWithinTheBound) {
    const DriftCase& c = GetParam();
    linksync::DriftController controller;
    const linksync::DriftController::Settings s;
    const double dt = 1.0 / 60.0;
    double error = c.startErrorMs / 1000.0;  // the clock's true lead, seconds
    double rate = 1.0;
    uint32_t seed = 12345;
    double worstLateError = 0.0;
    for (int i = 0; i < 120 * 60; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = ((seed >> 8) / double(1 << 24) - 0.5) * 2.0 * c.jitterMs / 1000.0;
        const double before = rate;
        rate = controller.Update(error + noise, dt);
        ASSERT_LE(std::abs(rate - 1.0), s.maxNudge + 1e-12) << "step " << i;
        ASSERT_LE(std::abs(rate - before), s.slewPerSecond * dt + 1e-12) << "step " << i;
        error += dt * ((1.0 + c.driftPpm * 1e-6) * rate - 1.0);
        if (i * dt >= c.settleSeconds)
            worstLateError = std::max(worstLateError, std::abs(error));
    }
    EXPECT_LT(worstLateError, c.boundMs / 1000.0) << "still " << worstLateError * 1000 << " ms off";
}

INSTANTIATE_TEST_SUITE_P(
    Drifts, DriftControllerTest,
    ::testing::Values(DriftCase{"fast 50 ppm", 50.0, 0.0, 0.0, 30.0, 0.1},
                      DriftCase{"slow 50 ppm", -50.0, 0.0, 0.0, 30.0, 0.1},
                      DriftCase{"fast 50 ppm starting 2 ms ahead", 50.0, 2.0, 0.0, 40.0, 0.1},
                      DriftCase{"slow 50 ppm starting 2 ms behind", -50.0, -2.0, 0.0, 40.0, 0.1},
                      DriftCase{"fast 200 ppm with 0.5 ms jitter", 200.0, 0.0, 0.5, 40.0, 0.25},
                      DriftCase{"in step starting 1 ms behind", 0.0, -1.0, 0.3, 40.0, 0.25}),
    [](const auto& info) { return testsupport::ParamName(info.param.name); });

// Far off (a session that moved its timeline), the rate sits at its bound and the error
// shrinks by the bound's rate, with no overshoot past zero larger than the jitter-free
// settling allows.
TEST(DriftController, FarOffCatchesUpAtTheBoundWithoutWindUp) {
    linksync::DriftController controller;
    const double dt = 1.0 / 60.0;
    double error = 0.050;
    double minError = error;
    for (int i = 0; i < 200 * 60; ++i) {
        const double rate = controller.Update(error, dt);
        EXPECT_GE(rate, 1.0 - 0.001 - 1e-12);
        error += dt * (rate - 1.0);
        minError = std::min(minError, error);
    }
    EXPECT_LT(std::abs(error), 0.0001);
    EXPECT_GT(minError, -0.005) << "the integral wound up during the catch-up";
}

TEST(DriftController, IgnoresBadInput) {
    linksync::DriftController controller;
    EXPECT_EQ(controller.Update(std::nan(""), 0.016), 1.0);
    EXPECT_EQ(controller.Update(0.01, 0.0), 1.0);
    EXPECT_EQ(controller.Update(0.01, -1.0), 1.0);
    EXPECT_LT(controller.Update(0.01, 0.016), 1.0);
}

}  // namespace
