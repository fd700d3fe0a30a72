#pragma once
// Players of recordings on a scene built by the test: a holder object that the shared
// player takes its audio source from, views made like the layout's (button picture,
// progress slider bound to the view, length text), a private data directory with its
// records, and a manual-driver mixer whose output each frame is kept for measuring.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Mp3Fixture.h"
#include "mixer/System.h"
#include "recordings/AudioPlayerService.h"
#include "recordings/AudioPlayerView.h"
#include "scene/SceneObject.h"
#include "support/TempDir.h"

namespace recordingstest {

class PlaybackFixture : public ::testing::Test {
  protected:
    static constexpr int kRate = 48000;
    static constexpr int kFrameAudio = 800;  // one 60 fps frame

    void SetUp() override;
    void TearDown() override;

    // One app frame: continuations, component updates, the mixer's commands, its audio.
    void Frame();
    void Frames(int n);
    // Frames until pred holds, bounded by the wall clock (decoding runs on workers).
    bool FramesUntil(const std::function<bool()>& pred);

    // A view with its controls, under the scene's root.
    recordings::AudioPlayerView* MakeView(const std::string& name);
    // Writes a record "<name>.mp3" into the records directory; gives its path.
    std::string AddRecord(const std::string& name, const Mp3Tone& tone);
    // Presses play/pause and waits for the press to be handled (the first press loads).
    void Press(recordings::AudioPlayerView* view);

    static float SliderOf(recordings::AudioPlayerView* view);
    static std::string LengthOf(recordings::AudioPlayerView* view);
    static std::string SpriteOf(recordings::AudioPlayerView* view);

    // Level of a frequency in the output since `from` (samples of the left channel).
    double ToneLevel(double hz, size_t from) const;

    recordings::AudioPlayerService& Service() { return recordings::AudioPlayerService::Instance(); }

    testsupport::TempDir dir;
    mixer::System system;
    scene::SceneObject* root = nullptr;
    std::vector<float> output;  // left channel of everything rendered
};

}  // namespace recordingstest
