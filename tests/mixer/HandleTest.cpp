// Handles: stale, released, foreign and default handles are refused and change nothing;
// groups and chains keep their structure.

#include <gtest/gtest.h>

#include <cmath>

#include "MixerTestSupport.h"
#include "mixer/UnitParameters.h"

namespace {

using namespace mixertest;
using mixer::Result;
using mixer::TimeUnit;

// Runs the voice calls against a handle that must be dead. b starts as true, so the last check
// shows that the refused calls leave it false: a caller who ignores the result of IsPlaying reads
// "not playing".
void ExpectVoiceRefused(mixer::Voice v) {
    uint32_t u = 0;
    float f = 0;
    bool b = true;
    EXPECT_EQ(v.SetVolume(0.5f), Result::InvalidHandle);
    EXPECT_EQ(v.GetVolume(&f), Result::InvalidHandle);
    EXPECT_EQ(v.SetPaused(true), Result::InvalidHandle);
    EXPECT_EQ(v.GetPaused(&b), Result::InvalidHandle);
    EXPECT_EQ(v.SetPosition(0, TimeUnit::Ms), Result::InvalidHandle);
    EXPECT_EQ(v.GetPosition(&u, TimeUnit::Ms), Result::InvalidHandle);
    EXPECT_EQ(v.SetLoopPoints(0, TimeUnit::Ms, 10, TimeUnit::Ms), Result::InvalidHandle);
    EXPECT_EQ(v.Stop(), Result::InvalidHandle);
    EXPECT_EQ(v.IsPlaying(&b), Result::InvalidHandle);
    EXPECT_FALSE(b);
}

// No system exists in this test, so the refusal has to come from the empty handle itself.
TEST(HandleTest, DefaultHandlesAreRefused) {
    ExpectVoiceRefused(mixer::Voice());
    mixer::Sound s;
    mixer::OpenState st;
    EXPECT_EQ(s.GetOpenState(&st), Result::InvalidHandle);
    EXPECT_EQ(s.Release(), Result::InvalidHandle);
    EXPECT_FALSE(s.IsValid());
    mixer::Unit u;
    EXPECT_EQ(u.SetParameterFloat(0, 1), Result::InvalidHandle);
    EXPECT_EQ(u.SetBypass(true), Result::InvalidHandle);
    mixer::Group g;
    EXPECT_EQ(g.SetVolume(1), Result::InvalidHandle);
    EXPECT_EQ(g.AddUnit(0, u), Result::InvalidHandle);
}

// Ends a voice in three ways, directly, through its sound and through its group, and expects the
// same outcome from each: the old handle is refused and the neighbouring voice plays on.
TEST(HandleTest, StaleVoiceHandlesAreHarmless) {
    enum class How { Stop, ReleaseSound, ReleaseGroup };
    for (How how : {How::Stop, How::ReleaseSound, How::ReleaseGroup}) {
        SCOPED_TRACE(static_cast<int>(how));
        Harness h;
        mixer::Group g;
        h.System().CreateGroup("g", &g);
        // A looping constant signal never ends by itself, so only the chosen action can silence
        // it, and any output sample shows the sum of the voices playing.
        mixer::Sound s = h.MakeSound(std::vector<float>(kRate, 0.5f), 1, kRate, true);
        mixer::Voice v = h.Play(s, g);
        mixer::Voice other = h.Play(h.MakeSound(std::vector<float>(kRate, 0.25f), 1, kRate, true));
        // Gets both voices into the mix first, so that the action hits a voice that is already
        // sounding.
        h.Render(256);
        switch (how) {
            case How::Stop:
                ASSERT_EQ(v.Stop(), Result::Ok);
                break;
            case How::ReleaseSound:
                ASSERT_EQ(s.Release(), Result::Ok);
                break;
            case How::ReleaseGroup:
                ASSERT_EQ(g.Release(), Result::Ok);
                break;
        }
        // Gives the mixer time to act on the change before Update collects what it released.
        h.Render(512);
        h.System().Update();  // frees what the mixer let go of
        ExpectVoiceRefused(v);
        // Only the other voice is heard, at its own level.
        std::vector<float> out = h.Render(256);
        // If the first voice were still sounding, this sample would be 0.5 + 0.25 = 0.75.
        EXPECT_NEAR(out[100], 0.25f, 1e-3);
        bool playing = false;
        EXPECT_EQ(other.IsPlaying(&playing), Result::Ok);
        EXPECT_EQ(h.System().ActiveVoices(), 1);
    }
}

TEST(HandleTest, ReleasedSoundUnitAndGroupAreRefused) {
    Harness h;
    mixer::Sound s = h.MakeSound(std::vector<float>(100, 0.5f), 1, kRate, false);
    ASSERT_EQ(s.Release(), Result::Ok);
    EXPECT_EQ(s.Release(), Result::InvalidHandle);
    // The refused PlaySound must leave v unusable, which is checked two lines on.
    mixer::Voice v;
    EXPECT_EQ(h.System().PlaySound(s, h.Master(), false, &v), Result::InvalidHandle);
    ExpectVoiceRefused(v);

    mixer::Unit echo = h.AddToMaster(mixer::UnitType::Echo);
    int n = 0;
    h.Master().GetNumUnits(&n);
    // A group's chain counts its built-in fader, so the master has one unit before the echo and
    // two with it.
    EXPECT_EQ(n, 2);
    ASSERT_EQ(echo.Release(), Result::Ok);
    h.Master().GetNumUnits(&n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(echo.SetParameterFloat(0, 100), Result::InvalidHandle);
    EXPECT_FALSE(echo.IsValid());

    mixer::Group g;
    h.System().CreateGroup("g", &g);
    mixer::Unit fader;
    g.GetUnit(0, &fader);
    // The fader handle is valid, but the operation is not allowed, hence InvalidParam and not
    // InvalidHandle. The same goes for releasing the master group below.
    EXPECT_EQ(fader.Release(), Result::InvalidParam);  // goes with its group
    ASSERT_EQ(g.Release(), Result::Ok);
    EXPECT_EQ(g.SetVolume(1), Result::InvalidHandle);
    // Releasing the group also ends the handles to the units it owns, here the fader.
    EXPECT_FALSE(fader.IsValid());
    EXPECT_EQ(h.Master().Release(), Result::InvalidParam);
    // A new object in a reused slot is not reachable through the old handles.
    mixer::Group g2;
    h.System().CreateGroup("g2", &g2);
    EXPECT_EQ(g.SetVolume(0.5f), Result::InvalidHandle);
    float vol = 0;
    g2.GetVolume(&vol);
    // Still the default volume, so the 0.5 sent through the old handle did not reach the new
    // group.
    EXPECT_EQ(vol, 1.0f);
    h.Render(256);
    h.System().Update();
}

// The sound and the group are alive in system a, so b must refuse them for belonging elsewhere,
// not for being stale.
TEST(HandleTest, HandlesOfAnotherSystemAreRefused) {
    Harness a, b;
    mixer::Sound s = a.MakeSound(std::vector<float>(100, 0.5f), 1, kRate, false);
    mixer::Voice v;
    EXPECT_EQ(b.System().PlaySound(s, b.Master(), false, &v), Result::InvalidHandle);
    EXPECT_EQ(b.Master().AddGroup(a.Master()), Result::InvalidHandle);
}

TEST(GroupTest, ChildrenFollowTheirParentAndCyclesAreRefused) {
    Harness h;
    mixer::Group a, b;
    h.System().CreateGroup("a", &a);
    h.System().CreateGroup("b", &b);
    ASSERT_EQ(a.AddGroup(b), Result::Ok);
    // b is already below a, so putting a below b would close a loop; a group below itself is the
    // shortest such loop.
    EXPECT_EQ(b.AddGroup(a), Result::InvalidParam);
    EXPECT_EQ(a.AddGroup(a), Result::InvalidParam);
    mixer::Group parent;
    b.GetParent(&parent);
    EXPECT_EQ(parent, a);
    const char* name = nullptr;
    b.GetName(&name);
    EXPECT_STREQ(name, "b");
    a.SetVolume(0.5f);
    h.Play(h.MakeSound(std::vector<float>(kRate, 0.5f), 1, kRate, true), b);
    h.Render(512);
    // Samples of 0.5 times the parent's volume of 0.5 give 0.25, although b's own volume was never
    // touched.
    EXPECT_NEAR(h.Render(256)[10], 0.25f, 1e-4);
    // Releasing a hands b to the master: b is heard at its own volume.
    ASSERT_EQ(a.Release(), Result::Ok);
    b.GetParent(&parent);
    EXPECT_EQ(parent, h.Master());
    h.Render(256);
    EXPECT_NEAR(h.Render(256)[10], 0.5f, 1e-4);
}

// A group made the output takes over the role of the master: it has no parent, new groups are
// created below it, and it cannot be released.
TEST(GroupTest, OutputGroupIsWhatTheOutputReads) {
    Harness h;
    mixer::Group master;
    h.System().CreateGroup("master", &master);
    ASSERT_EQ(h.System().SetOutputGroup(master), Result::Ok);
    EXPECT_EQ(h.System().OutputGroup(), master);
    mixer::Group parent;
    master.GetParent(&parent);
    EXPECT_FALSE(parent.IsValid());
    mixer::Group ch;
    h.System().CreateGroup("ch0", &ch);  // created below the output group
    ch.GetParent(&parent);
    EXPECT_EQ(parent, master);
    h.Play(h.MakeSound(std::vector<float>(kRate, 0.5f), 1, kRate, true), ch);
    master.SetVolume(0.5f);
    h.Render(512);
    // The voice plays in ch and the volume is set on its parent, so 0.25 shows that the output
    // reads the chain through the new group.
    EXPECT_NEAR(h.Render(256)[10], 0.25f, 1e-4);
    EXPECT_EQ(master.Release(), Result::InvalidParam);
}

TEST(UnitTest, ParametersAreCheckedClampedAndReadBack) {
    Harness h;
    mixer::Unit lpf;
    ASSERT_EQ(h.System().CreateUnit(mixer::UnitType::LowPassSimple, &lpf), Result::Ok);
    float v = 0;
    lpf.GetParameterFloat(0, &v);
    EXPECT_EQ(v, 5000.0f);  // default
    // A value outside the range is not an error: the call succeeds and stores the nearest limit,
    // here 22000.
    EXPECT_EQ(lpf.SetParameterFloat(0, 99999.0f), Result::Ok);
    lpf.GetParameterFloat(0, &v);
    EXPECT_EQ(v, 22000.0f);
    // This unit type has parameter 0 only, so the indices just past both ends are refused.
    EXPECT_EQ(lpf.SetParameterFloat(1, 1.0f), Result::InvalidParam);
    EXPECT_EQ(lpf.SetParameterFloat(-1, 1.0f), Result::InvalidParam);
    // NaN compares false with both limits and so cannot be clamped; it has to be refused instead.
    EXPECT_EQ(lpf.SetParameterFloat(0, std::nanf("")), Result::InvalidParam);
    mixer::Unit eq;
    h.System().CreateUnit(mixer::UnitType::MultibandEq, &eq);
    int count = 0;
    eq.GetNumParameters(&count);
    EXPECT_EQ(count, 20);
    // Filter types are integer parameters, written and read back as the number of the enum value.
    EXPECT_EQ(eq.SetParameterInt(4, static_cast<int>(mixer::EqFilterType::HighPass48)), Result::Ok);
    int type = 0;
    eq.GetParameterInt(4, &type);
    EXPECT_EQ(type, static_cast<int>(mixer::EqFilterType::HighPass48));
    mixer::Unit custom;
    // Custom units cannot be made by type alone through CreateUnit.
    EXPECT_EQ(h.System().CreateUnit(mixer::UnitType::Custom, &custom), Result::InvalidParam);
    // A unit sits in one chain only.
    ASSERT_EQ(h.Master().AddUnit(0, lpf), Result::Ok);
    mixer::Group g;
    h.System().CreateGroup("g", &g);
    EXPECT_EQ(g.AddUnit(0, lpf), Result::InvalidParam);
    // eq is in no chain yet, so it is the position that is refused: 5 lies past the end of the new
    // group's chain.
    EXPECT_EQ(g.AddUnit(5, eq), Result::InvalidParam);
    // Every unit type documents its parameters.
    for (int t = 0; t <= static_cast<int>(mixer::UnitType::Volume); ++t) {
        const auto ut = static_cast<mixer::UnitType>(t);
        for (int i = 0; i < mixer::ParameterCount(ut); ++i) {
            mixer::ParameterInfo info;
            // ASSERT stops here on failure, because info would not hold usable limits for the
            // comparisons below.
            ASSERT_TRUE(mixer::GetParameterInfo(ut, i, &info));
            EXPECT_LE(info.min, info.defaultValue);
            EXPECT_GE(info.max, info.defaultValue);
        }
    }
}

}  // namespace
