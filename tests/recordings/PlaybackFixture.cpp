/*
 * Drives recording players one app frame at a time and keeps the sound they make. SetUp redirects
 * the data directory before anything else, then empties the scene, starts the mixer and gives the
 * shared player its holder. A test writes a record, builds a view and presses its button; each
 * Frame then moves the app on by one step and appends the left channel to output, which ToneLevel
 * measures. Waiting means running frames, because task continuations run inside Frame.
 */
#include "PlaybackFixture.h"

#include <cmath>
#include <numbers>

#include "core/Async.h"
#include "core/MainLoop.h"
#include "os/ClipPlayer.h"
#include "os/DataDir.h"
#include "recordings/RecordsListTools.h"
#include "scene/SceneManager.h"
#include "support/RealWork.h"
#include "ui/Image.h"
#include "ui/Slider.h"
#include "ui/Text.h"

namespace recordingstest {

void PlaybackFixture::SetUp() {
    os::SetDataDirOverride(dir.Path());
    scene::SceneManager::Instance().ResetForTests();
    ASSERT_EQ(system.Start(mixer::DriverKind::Manual), mixer::Result::Ok);
    os::ClipPlayer::SetSystem(&system);
    root = scene::SceneObject::Create("Main");
    // The holder of the shared player's audio source, as the main scene's controller is.
    auto* holder = root->AddComponent<ui::Image>();
    core::Task<void> init = Service().Initialize(*holder);
    ASSERT_TRUE(init.IsSucceeded());
}

void PlaybackFixture::TearDown() {
    // Taken down roughly in reverse: the scene's objects go while the mixer still runs, and the
    // clip player lets go of the system before it stops.
    scene::SceneManager::Instance().ResetForTests();
    os::ClipPlayer::SetSystem(nullptr);
    system.Stop();
    os::SetDataDirOverride({});
}

void PlaybackFixture::Frame() {
    core::MainLoop::RunFrame();
    scene::SceneManager::Instance().UpdateAll();
    system.Update();
    // The samples are interleaved left and right, so a block holds 1600 floats and the left sample
    // of frame i sits at 2 * i.
    std::vector<float> block(2 * kFrameAudio);
    system.RenderFrames(kFrameAudio, block.data());
    for (int i = 0; i < kFrameAudio; ++i)
        output.push_back(block[2 * static_cast<size_t>(i)]);
}

void PlaybackFixture::Frames(int n) {
    for (int i = 0; i < n; ++i)
        Frame();
}

bool PlaybackFixture::FramesUntil(const std::function<bool()>& pred) {
    return testsupport::RunFramesUntil(pred, [this] { Frame(); });
}

recordings::AudioPlayerView* PlaybackFixture::MakeView(const std::string& name) {
    scene::SceneObject* o = scene::SceneObject::Create(name, root);
    auto* view = o->AddComponent<recordings::AudioPlayerView>();
    scene::SceneObject* button = scene::SceneObject::Create("PlayPause", o);
    view->PlayPauseButton = button->AddComponent<ui::Image>();
    scene::SceneObject* track = scene::SceneObject::Create("Track", o);
    auto* slider = track->AddComponent<ui::Slider>();
    view->ProgressSlider = slider;
    // As the layout binds it: the slider's value changes call the view.
    scene::Ref<recordings::AudioPlayerView> self(view);
    // The callback holds a Ref and tests it, so a value change that comes after the view is gone
    // does nothing.
    slider->onValueChanged.Add([self](const nlohmann::json&) {
        if (self)
            self->OnSliderChangedPosition();
    });
    scene::SceneObject* length = scene::SceneObject::Create("Length", o);
    view->Length = length->AddComponent<ui::Text>();
    view->PlaySprite = scene::AssetRef("play");
    view->PauseSprite = scene::AssetRef("pause");
    return view;
}

// Writes the file alone and stores no length for it.
std::string PlaybackFixture::AddRecord(const std::string& name, const Mp3Tone& tone) {
    const std::string path = recordings::RecordsListTools::GetAbsFilenameForRecord(name);
    WriteMp3(path, tone);
    return path;
}

void PlaybackFixture::Press(recordings::AudioPlayerView* view) {
    core::Task<void> press = view->PlayPause();
    ASSERT_TRUE(FramesUntil([&] { return press.IsDone(); }));
    ASSERT_FALSE(press.IsFailed()) << core::DescribeException(press.Error());
}

float PlaybackFixture::SliderOf(recordings::AudioPlayerView* view) {
    return view->ProgressSlider->Value();
}

std::string PlaybackFixture::LengthOf(recordings::AudioPlayerView* view) {
    return view->Length->GetText();
}

std::string PlaybackFixture::SpriteOf(recordings::AudioPlayerView* view) {
    return view->PlayPauseButton->SpriteRef().Key();
}

double PlaybackFixture::ToneLevel(double hz, size_t from) const {
    // Goertzel over a Hann window: the amplitude of one frequency.
    const size_t n = output.size() > from ? output.size() - from : 0;
    // Too short to tell one frequency from another; this also keeps the divisor n - 1 below from
    // being zero.
    if (n < 64)
        return 0;
    const double w = 2 * std::numbers::pi * hz / kRate;
    double s1 = 0, s2 = 0, windowSum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1));
        windowSum += hann;
        const double s = output[from + i] * hann + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    // A windowed sine of amplitude A sums to about A * windowSum / 2, hence the factor 2 and the
    // division: a steady tone of 0.5 reads about 0.5. Rounding can push the power just below zero,
    // so it is clamped before the root.
    return 2 * std::sqrt(std::max(0.0, power)) / windowSum;
}

}  // namespace recordingstest
