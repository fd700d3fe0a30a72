// The mixer's sliders measured in the sound: a kit in which every mixer channel plays a
// sine of its own frequency, one loop per channel; moving volume slider k or filter slider
// k must change channel k's tone alone, and the master slider every tone alike. Levels
// are read from the mixer's output with a Hann-windowed Goertzel filter per frequency.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ScreensFixture.h"
#include "engine/OggFixture.h"
#include "engine/SoundEngineController.h"
#include "screens/LaunchpadController.h"
#include "ui/Slider.h"

namespace screenstest {
namespace {

constexpr int kChannels = 8;
// Far enough apart for a 0.25 s Hann window to tell them apart by more than 60 dB.
constexpr std::array<float, kChannels> kToneHz = {440, 587, 733, 881, 1039, 1187, 1361, 1559};

class MixerWiringTest : public ScreensFixture {
  protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        // Every sound of channel c is c's tone, one bar long at 120 BPM: a steady sine
        // while its loop plays.
        _sampleBytes = [](int sound, const PadSpec&) {
            static std::map<int, std::vector<uint8_t>> tones;
            const int channel = sound / screens::LaunchpadController::kRows;
            auto it = tones.find(channel);
            if (it == tones.end())
                it = tones.emplace(channel, enginetest::MakeTone(kToneHz[channel], 2000, 0.1f))
                         .first;
            return it->second;
        };
        AddLocalPreset("mix", "Mixer Kit", 120, StandardGrid());
        Publish("mix");
        OpenMainSceneWith("mix");
        _system->SetOutputObserver(&Observe, this);
        _rate = _system->Settings().sampleRate;
    }
    void TearDown() override {
        _system->SetOutputObserver(nullptr, nullptr);
        ScreensFixture::TearDown();
    }

    static void Observe(void* user, const float* interleaved, int frames, int channels) {
        auto* self = static_cast<MixerWiringTest*>(user);
        for (int f = 0; f < frames; ++f)
            self->_left.push_back(interleaved[f * channels]);
    }

    // The amplitude of each channel's tone in the next `seconds` of output.
    std::array<double, kChannels> Measure(double seconds = 0.25) {
        _left.clear();
        Frames(static_cast<int>(std::lround(seconds * 60)));
        const size_t n = _left.size();
        std::array<double, kChannels> out{};
        for (int c = 0; c < kChannels; ++c) {
            const double w = 2 * M_PI * kToneHz[c] / _rate;
            double s1 = 0, s2 = 0, windowSum = 0;
            for (size_t i = 0; i < n; ++i) {
                const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
                windowSum += hann;
                const double s = _left[i] * hann + 2 * std::cos(w) * s1 - s2;
                s2 = s1;
                s1 = s;
            }
            const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
            out[c] = 2 * std::sqrt(std::max(power, 0.0)) / windowSum;
        }
        return out;
    }

    ui::Slider* SliderAt(const std::string& path) {
        auto* slider = Get<ui::Slider>(path);
        EXPECT_NE(slider, nullptr) << path;
        return slider;
    }

    std::vector<float> _left;
    int _rate = 48000;
};

TEST_F(MixerWiringTest, EachSliderChangesItsOwnChannelAndTheMasterAllOfThem) {
    engine::SoundEngineController& engine = *Launchpad()->GetSoundEngineController();
    for (int c = 0; c < kChannels; ++c)
        engine.PressLoop(c * screens::LaunchpadController::kRows);
    ASSERT_TRUE(FramesUntil([&] { return Launchpad()->PlayingLoopPads().size() == 8u; }, 600));
    Frames(30);

    struct Case {
        std::string slider;
        float moved;             // the slider's value while measured
        float restored;          // its authored value
        int channel;             // the channel it must change; -1: every channel (the master)
        double lowest, highest;  // ratio of that channel's tone after / before
    };
    std::vector<Case> cases;
    for (int k = 0; k < kChannels; ++k) {
        const std::string n = std::to_string(k);
        cases.push_back({"MainScene/Launchpad/Panels/VolumeMixer/Slider " + n, 0, 1, k, 0, 0.01});
        cases.push_back(
            {"MainScene/Launchpad/Panels/VolumeMixer/Slider " + n, 0.5f, 1, k, 0.45, 0.55});
        // Fully down the filter is a low-pass at 100 Hz: the tone is gone.
        cases.push_back({"MainScene/Launchpad/Panels/FilterMixer/Slider " + n, -1, 0, k, 0, 0.01});
    }
    cases.push_back({"MainScene/Launchpad/Master/Slider", 0.5f, 1, -1, 0.45, 0.55});
    cases.push_back({"MainScene/Launchpad/Master/Slider", 0.0f, 1, -1, 0, 0.01});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider + " to " + std::to_string(c.moved));
        ui::Slider* slider = SliderAt(c.slider);
        ASSERT_NE(slider, nullptr);
        const auto before = Measure();
        for (int ch = 0; ch < kChannels; ++ch)
            ASSERT_GT(before[ch], 0.02) << "channel " << ch << "'s tone is missing";
        slider->SetValue(c.moved);
        Frames(60);  // the filter glides to its new frequency over some frames
        const auto after = Measure();
        for (int ch = 0; ch < kChannels; ++ch) {
            const double ratio = after[ch] / before[ch];
            if (c.channel < 0 || ch == c.channel) {
                EXPECT_GE(ratio, c.lowest) << "channel " << ch;
                EXPECT_LE(ratio, c.highest) << "channel " << ch;
            } else {
                EXPECT_NEAR(ratio, 1.0, 0.05) << "channel " << ch << " changed too";
            }
        }
        slider->SetValue(c.restored);
        Frames(60);
    }
}

}  // namespace
}  // namespace screenstest
