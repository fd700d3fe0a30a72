// The audio player component: authored by its registered name, it plays its clip on the
// mixer's output and falls silent when its object is destroyed.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "UiTestSupport.h"
#include "codec/Mp3FileWriter.h"
#include "mixer/System.h"
#include "os/ClipPlayer.h"
#include "scene/SceneLoader.h"
#include "support/RealWork.h"
#include "support/TempDir.h"
#include "ui/AudioSource.h"
#include "ui/RegisterComponents.h"

namespace {

// Plays a generated tone through an AudioSource built from JSON and measures the peak of what the
// mixer renders. The fixture starts a mixer on the manual driver, hands it to the clip player and
// writes the clip; Frame then advances app and audio together, so the test controls how much sound
// passes between its checks.
class AudioSourceTest : public uitest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ui::RegisterComponents();
        system.Start(mixer::DriverKind::Manual);
        os::ClipPlayer::SetSystem(&system);
        clip = (dir / "take.mp3").string();
        // Half a second of stereo at 48 kHz; the sine's amplitude, 12000 of 32768, is a peak of
        // about 0.37.
        std::vector<int16_t> pcm(2 * 24000);
        for (size_t i = 0; i < pcm.size() / 2; ++i)
            pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(
                std::lround(12000 * std::sin(2 * std::numbers::pi * 440 * i / 48000.0)));
        codec::Mp3FileWriter writer(clip, codec::WaveFormat::Pcm16(48000, 2));
        writer.Write(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2);
        writer.Dispose();
    }
    void TearDown() override {
        // The player holds a pointer to this fixture's system, so it is cleared before the member
        // is destroyed.
        os::ClipPlayer::SetSystem(nullptr);
        UiTest::TearDown();
    }
    // One app frame and its audio; the peak of what was heard.
    float Frame() {
        Frames(1);
        system.Update();
        std::vector<float> out(2 * 800);
        system.RenderFrames(800, out.data());
        float peak = 0;
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
        return peak;
    }

    testsupport::TempDir dir;
    mixer::System system;
    std::string clip;
};

TEST_F(AudioSourceTest, PlaysItsClipUntilItsObjectIsDestroyed) {
    scene::SceneObject* holder = scene::SceneLoader::Instantiate(
        nlohmann::json::parse(R"({"name": "Player", "components": [{"type": "AudioSource"}]})"),
        nullptr);
    auto* source = holder->GetComponent<ui::AudioSource>();
    ASSERT_NE(source, nullptr);
    core::Task<void> load = source->Player().Load(clip);
    // The load is driven by running whole frames until the task is done.
    ASSERT_TRUE(testsupport::RunFramesUntilDone(load, [this] { Frame(); }));
    ASSERT_FALSE(load.IsFailed());
    source->Player().Play();
    Frame();
    // The threshold sits a little below the tone's 0.37 peak.
    EXPECT_GT(Frame(), 0.3f);
    holder->Destroy();
    Frame();
    Frame();
    // Five frames of 800 have been rendered since Play, 4000 against the clip's 24000, so the
    // silence comes from the destruction and not from the clip's end.
    EXPECT_EQ(Frame(), 0.0f);
    EXPECT_EQ(system.ActiveVoices(), 0);
    EXPECT_EQ(system.CountObjects().sounds, 0);
}

}  // namespace
