// The real-time scheduling the mixing thread asks for: SCHED_FIFO at its priority, else at
// the RLIMIT_RTPRIO limit, else SDL's priority (the null driver's thread) or nothing (SDL's
// device thread); a refused request leaves the thread as it was and says why. The system
// calls are replaced, so no privilege is needed; the real call is checked only for a
// refusal.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <string>
#include <vector>

#include "mixer/MixerScheduling.h"

namespace {

using mixer::MixerScheduling;
using Kind = MixerScheduling::Kind;

// The fake system: which SCHED_FIFO priorities it grants, its limit, the calls made.
struct FakeSystem {
    int grantUpTo = 0;  // priorities above are refused with EPERM
    long limit = 0;
    int nice = 0;
    std::vector<int> asked;
    bool sdlRaised = false;
};
FakeSystem fake;

mixer::SchedulingCalls FakeCalls() {
    return mixer::SchedulingCalls{
        [](int priority) {
            fake.asked.push_back(priority);
            return priority <= fake.grantUpTo ? 0 : EPERM;
        },
        [] { return fake.limit; },
        [] {
            fake.sdlRaised = true;
            fake.nice = -20;
        },
        [] { return fake.nice; },
    };
}

struct Case {
    const char* name;
    int grantUpTo;
    long limit;
    bool sdlFallback;
    std::vector<int> asked;
    MixerScheduling expected;
    const char* description;
};

TEST(MixerSchedulingTest, AsksForFifoThenTheLimitThenFallsBack) {
    const int p = mixer::kMixerFifoPriority;
    const std::vector<Case> cases = {
        {"granted", 99, 0, true, {p}, {Kind::kRealtime, p, 0, 0}, "SCHED_FIFO 20"},
        {"within the limit", 10, 10, true, {p, 10}, {Kind::kRealtime, 10, 0, 0}, "SCHED_FIFO 10"},
        {"refused, SDL's priority instead",
         0,
         0,
         true,
         {p},
         {Kind::kSdlPriority, 0, -20, EPERM},
         "SDL priority, nice -20 (SCHED_FIFO refused: Operation not permitted)"},
        {"refused at the limit too",
         5,
         10,
         true,
         {p, 10},
         {Kind::kSdlPriority, 0, -20, EPERM},
         "SDL priority, nice -20 (SCHED_FIFO refused: Operation not permitted)"},
        {"unlimited but refused",
         0,
         -1,
         true,
         {p},
         {Kind::kSdlPriority, 0, -20, EPERM},
         "SDL priority, nice -20 (SCHED_FIFO refused: Operation not permitted)"},
        {"SDL's device thread, refused: left as SDL set it",
         0,
         0,
         false,
         {p},
         {Kind::kUnchanged, 0, 0, EPERM},
         "unchanged, nice 0 (SCHED_FIFO refused: Operation not permitted)"},
    };
    for (const Case& c : cases) {
        fake = FakeSystem{c.grantUpTo, c.limit, 0, {}, false};
        const MixerScheduling got = mixer::RequestMixerScheduling(c.sdlFallback, FakeCalls());
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(fake.asked, c.asked) << c.name;
        EXPECT_EQ(fake.sdlRaised, c.expected.kind == Kind::kSdlPriority) << c.name;
        EXPECT_EQ(got.Describe(), c.description) << c.name;
        // What a driver publishes is what the main thread reads.
        EXPECT_EQ(MixerScheduling::Unpack(got.Pack()), got) << c.name;
    }
    EXPECT_EQ(MixerScheduling{}.Describe(), "not started");
    EXPECT_EQ((MixerScheduling{Kind::kSdlPriority, 0, -20, EPERM}.Describe(true)),
              "SDL priority, nice -20");
}

TEST(MixerSchedulingTest, ARefusedRequestLeavesTheThreadAsItWas) {
    int policyBefore = 0;
    sched_param before{};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policyBefore, &before), 0);
    // No system grants a priority past the range, privileged or not.
    EXPECT_EQ(mixer::SchedulingCalls::System().setFifo(sched_get_priority_max(SCHED_FIFO) + 1),
              EINVAL);
    int policyAfter = 0;
    sched_param after{};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policyAfter, &after), 0);
    EXPECT_EQ(policyAfter, policyBefore);
    EXPECT_EQ(after.sched_priority, before.sched_priority);
}

}  // namespace
