// The click detector the peer tests measure the output with: on the metronome's own click
// track, every click is found once, on its frame, and told accent or beat.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClickDetector.h"
#include "engine/ClickTrack.h"

namespace {

struct DetectorCase {
    const char* name;
    int rate;
    float gain;    // the metronome's volume
    size_t chunk;  // frames fed at a time
    // The first click fades in over this many frames, as a voice unpaused on it does.
    int fadeIn = 0;
};

class ClickDetectorCases : public ::testing::TestWithParam<DetectorCase> {};

TEST_P(ClickDetectorCases, FindsEveryClickOnItsFrame) {
    const DetectorCase c = GetParam();
    constexpr int kBars = 2;
    constexpr uint32_t kLead = 1234;  // the capture starts in silence before the first click
    const auto frames = static_cast<uint32_t>(c.rate * 4);  // two bars at 120 bpm
    const std::vector<int16_t> track = engine::ClickTrack::Make(frames, c.rate, kBars);
    std::vector<float> mono(kLead, 0.0f);
    for (int16_t s : track)
        mono.push_back(c.gain * static_cast<float>(s) / 32767.0f);
    for (int f = 0; f < c.fadeIn; ++f)
        mono[kLead + f] *= static_cast<float>(f) / c.fadeIn;

    synctest::ClickDetector detector(c.rate);
    std::vector<synctest::ClickOnset> onsets;
    for (size_t at = 0; at < mono.size(); at += c.chunk)
        detector.Feed(mono.data() + at, std::min(c.chunk, mono.size() - at), &onsets);

    ASSERT_EQ(onsets.size(), 4u * kBars);
    for (int k = 0; k < 4 * kBars; ++k) {
        const double expected = kLead + engine::ClickTrack::BeatFrame(frames, kBars, k);
        EXPECT_NEAR(onsets[k].frame, expected, 0.25) << "click " << k;
        EXPECT_EQ(onsets[k].accent, k % 4 == 0) << "click " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ClickDetector, ClickDetectorCases,
    ::testing::Values(DetectorCase{"at44100_full_in_blocks", 44100, 1.0f, 256},
                      DetectorCase{"at48000_half_one_frame_at_a_time", 48000, 0.5f, 1},
                      DetectorCase{"at48000_half_in_odd_pieces", 48000, 0.5f, 997},
                      DetectorCase{"at48000_fading_in_over_a_block", 48000, 0.5f, 256, 256},
                      DetectorCase{"at44100_quiet_fading_in", 44100, 0.2f, 64, 512}),
    [](const ::testing::TestParamInfo<DetectorCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
