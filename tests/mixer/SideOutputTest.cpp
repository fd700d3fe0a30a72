// Side outputs: groups heard beside the output group, untouched by its volume and chain,
// kept across output group changes, seen by the output observer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "MixerTestSupport.h"

namespace {

using namespace mixertest;
using mixer::Result;

// A custom unit that records the loudest sample of the left channel it was given (a
// recorder's tap in the output group's chain) and passes the signal on.
mixer::Result LeftPeakTap(void* user, const float* in, float* out, unsigned frames, int channels,
                          int*) {
    auto* peak = static_cast<float*>(user);
    for (unsigned i = 0; i < frames * static_cast<unsigned>(channels); ++i)
        out[i] = in[i];
    for (unsigned i = 0; i < frames; ++i)
        *peak = std::max(*peak, std::fabs(in[i * static_cast<unsigned>(channels)]));
    return Result::Ok;
}

// A mono signal in one channel of a stereo one, the other channel silent.
std::vector<float> OneChannel(const std::vector<float>& mono, int channel) {
    std::vector<float> out(2 * mono.size(), 0.0f);
    for (size_t i = 0; i < mono.size(); ++i)
        out[2 * i + static_cast<size_t>(channel)] = mono[i];
    return out;
}

constexpr double kSideAmplitude = 0.25;
const double kSideRms = kSideAmplitude / std::sqrt(2.0);

struct SideFixture {
    Harness h;
    mixer::Group side;
    mixer::Voice voice;

    SideFixture() {
        EXPECT_EQ(h.System().CreateSideOutputGroup("clip", &side), Result::Ok);
        voice = h.Play(h.MakeSound(Sine(1000, kSideAmplitude, kRate), 1, kRate, true), side);
    }
    double RenderRms() {
        std::vector<float> out = h.Render(kRate / 4);
        return Rms(out, 1024, kRate / 4 - 1024, 0);
    }
};

TEST(SideOutputTest, IsHeardWhateverTheOutputGroupDoes) {
    // Each case does something to the output group that would silence or change a voice
    // below it; the side output's sine comes through at its own level every time.
    struct Case {
        const char* name;
        void (*change)(SideFixture&);
    };
    const Case cases[] = {
        {"output muted", [](SideFixture& f) { f.h.Master().SetVolume(0.0f); }},
        {"output behind a 100 Hz low-pass and distortion",
         [](SideFixture& f) {
             mixer::Unit lp = f.h.AddToMaster(mixer::UnitType::LowPassSimple);
             lp.SetParameterFloat(0, 100.0f);
             f.h.AddToMaster(mixer::UnitType::Distortion).SetParameterFloat(0, 0.95f);
         }},
        {"output group replaced",
         [](SideFixture& f) {
             mixer::Group master;
             f.h.System().CreateGroup("master", &master);
             master.SetVolume(0.0f);
             f.h.System().SetOutputGroup(master);
         }},
        {"output group replaced, then released as an engine does",
         [](SideFixture& f) {
             mixer::Group master;
             f.h.System().CreateGroup("master", &master);
             f.h.System().SetOutputGroup(master);
             f.h.Render(512);
             f.h.System().SetOutputGroup(f.h.System().MasterGroup());
             master.Release();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SideFixture f;
        c.change(f);
        EXPECT_NEAR(f.RenderRms(), kSideRms, 0.01);
        bool playing = false;
        EXPECT_EQ(f.voice.IsPlaying(&playing), Result::Ok);
        EXPECT_TRUE(playing);
    }
}

TEST(SideOutputTest, AddsToTheOutputGroupAndSkipsItsChain) {
    // The output group plays a sine in the right channel, the side output one in the left,
    // so each source is measured on its own channel of the sum. A tap in the output group's
    // chain (where a recorder listens) must hear nothing in the left channel.
    Harness h;
    mixer::Group side;
    ASSERT_EQ(h.System().CreateSideOutputGroup("clip", &side), Result::Ok);
    float tappedLeft = 0;
    mixer::Unit tap;
    ASSERT_EQ(h.System().CreateCustomUnit(&LeftPeakTap, &tappedLeft, &tap), Result::Ok);
    ASSERT_EQ(h.Master().AddUnit(0, tap), Result::Ok);
    h.Play(h.MakeSound(OneChannel(Sine(300, 0.5, kRate), 1), 2, kRate, true));
    h.Play(h.MakeSound(OneChannel(Sine(1000, kSideAmplitude, kRate), 0), 2, kRate, true), side);
    std::vector<float> out = h.Render(kRate / 4);
    EXPECT_NEAR(Rms(out, 1024, kRate / 4 - 1024, 0), kSideRms, 0.01);
    EXPECT_NEAR(Rms(out, 1024, kRate / 4 - 1024, 1), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_EQ(tappedLeft, 0.0f);
    h.Master().SetVolume(0.0f);
    out = h.Render(kRate / 4);
    EXPECT_NEAR(Rms(out, 1024, kRate / 4 - 1024, 0), kSideRms, 0.01);
    EXPECT_LT(Rms(out, 1024, kRate / 4 - 1024, 1), 1e-4);
}

struct Capture {
    std::vector<float> samples;
};

void Observe(void* user, const float* interleaved, int frames, int channels) {
    auto* c = static_cast<Capture*>(user);
    c->samples.insert(c->samples.end(), interleaved, interleaved + frames * channels);
}

TEST(SideOutputTest, TheOutputObserverHearsSideOutputs) {
    SideFixture f;
    Capture cap;
    f.h.System().SetOutputObserver(&Observe, &cap);
    f.h.Master().SetVolume(0.0f);
    std::vector<float> out = f.h.Render(kRate / 4);
    EXPECT_EQ(cap.samples, out);
    EXPECT_NEAR(Rms(cap.samples, 1024, kRate / 4 - 1024, 0), kSideRms, 0.01);
}

TEST(SideOutputTest, OwnVolumeAndChildrenApplyAndReleaseSilencesIt) {
    SideFixture f;
    f.side.SetVolume(0.5f);
    EXPECT_NEAR(f.RenderRms(), kSideRms * 0.5, 0.01);
    // A group moved below the side output is heard through it, halved as well.
    mixer::Group child;
    ASSERT_EQ(f.h.System().CreateGroup("child", &child), Result::Ok);
    ASSERT_EQ(f.side.AddGroup(child), Result::Ok);
    f.voice.Stop();
    f.h.Play(f.h.MakeSound(Sine(1000, kSideAmplitude, kRate), 1, kRate, true), child);
    f.h.Render(512);
    f.h.Master().SetVolume(0.0f);
    EXPECT_NEAR(f.RenderRms(), kSideRms * 0.5, 0.01);

    const int groups = f.h.System().CountObjects().groups;
    ASSERT_EQ(f.side.Release(), Result::Ok);
    EXPECT_EQ(f.h.System().CountObjects().groups, groups - 1);
    // The child went up to where the side output was: a root, not rendered.
    f.h.Render(512);
    EXPECT_LT(f.RenderRms(), 1e-4);
}

TEST(SideOutputTest, StaysARoot) {
    SideFixture f;
    mixer::Group other;
    ASSERT_EQ(f.h.System().CreateGroup("other", &other), Result::Ok);
    EXPECT_EQ(f.h.System().SetOutputGroup(f.side), Result::InvalidParam);
    EXPECT_EQ(other.AddGroup(f.side), Result::InvalidParam);
    EXPECT_EQ(f.h.Master().AddGroup(f.side), Result::InvalidParam);
    mixer::Group parent;
    EXPECT_EQ(f.side.GetParent(&parent), Result::Ok);
    EXPECT_FALSE(parent.IsValid());
    EXPECT_EQ(f.h.System().OutputGroup(), f.h.System().MasterGroup());
    EXPECT_NEAR(f.RenderRms(), kSideRms, 0.01);
    EXPECT_EQ(f.h.System().CreateSideOutputGroup("x", nullptr), Result::InvalidParam);
}

TEST(SideOutputTest, SeveralSideOutputsSumAndOneReleasedLeavesTheOthers) {
    SideFixture f;
    mixer::Group second;
    ASSERT_EQ(f.h.System().CreateSideOutputGroup("second", &second), Result::Ok);
    f.h.Play(f.h.MakeSound(Sine(1000, kSideAmplitude, kRate), 1, kRate, true), second);
    // Both start in the same block, in phase: the levels add.
    EXPECT_NEAR(f.RenderRms(), 2 * kSideRms, 0.02);
    ASSERT_EQ(f.side.Release(), Result::Ok);
    f.h.Render(512);
    EXPECT_NEAR(f.RenderRms(), kSideRms, 0.01);
}

}  // namespace
