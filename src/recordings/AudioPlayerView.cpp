/*
 * Connects a row's button, slider and length text to the shared player through a linked flag. A
 * press on an unlinked view loads the file, links the view, stores the length and then plays;
 * later presses only toggle playback. Update copies the player's position to the slider, while
 * slider changes travel the other way as seeks. Being unlinked, by another load or by a new
 * binding, resets the controls and raises a counter that a suspended load compares on resuming.
 */
#include "recordings/AudioPlayerView.h"

#include <fmt/format.h>

#include <cmath>
#include <exception>
#include <filesystem>

#include "core/Async.h"
#include "core/Log.h"
#include "recordings/AudioPlayerService.h"
#include "recordings/RecordsListTools.h"
#include "services/AnalyticsHelper.h"

namespace recordings {

// Rounds to whole milliseconds first, then cuts to seconds: 59.9996 s becomes 60000 ms and shows
// "01:00", while 3725 s shows "02:05" because minutes wrap at 60. Infinite, NaN and negative input
// shows "00:00".
std::string AudioPlayerView::LengthText(double seconds) {
    long long ms = std::isfinite(seconds) ? std::llround(seconds * 1000.0) : 0;
    if (ms < 0)
        ms = 0;
    return fmt::format("{:02}:{:02}", ms / 60000 % 60, ms / 1000 % 60);
}

void AudioPlayerView::ShowSprite(const scene::AssetRef& sprite) {
    ui::Image* image = PlayPauseButton.Get();
    // Update comes here every frame while the linked view is not playing, so an unchanged sprite
    // is not set again.
    if (image && !(image->SpriteRef() == sprite))
        image->SetSpriteRef(sprite);
}

void AudioPlayerView::OnUnlinked() {
    // Cleared before the slider moves: the change handler would otherwise seek the shared player,
    // which may by now serve another view.
    _linked = false;
    ++_unlinks;
    if (ui::Slider* slider = ProgressSlider.Get())
        slider->SetValue(0);
    else
        services::AnalyticsHelper::LOG_CRASHLYTICS_EVENT("APV ProgressSlider is null");
    if (PlayPauseButton)
        ShowSprite(PlaySprite);
    else
        services::AnalyticsHelper::LOG_CRASHLYTICS_EVENT("APV PlayPauseButton is null");
}

void AudioPlayerView::LazyLoadAudio(const std::string& recordFilename,
                                    const std::string& recordLength) {
    // Also raises the counter, so a load still running for the former file cannot link the view to
    // the new one.
    OnUnlinked();
    _recordFilename = recordFilename;
    if (ui::Text* length = Length.Get())
        length->SetText(recordLength);
    if (WaveformView* waveform = Waveform.Get())
        waveform->SetSource(recordFilename);
}

core::Task<std::string> AudioPlayerView::LoadAudio(std::string recordFilename) {
    // Compared before the path is overwritten; a waveform that already has peaks for this file is
    // kept.
    const bool sameFile = recordFilename == _recordFilename;
    _recordFilename = recordFilename;
    if (WaveformView* waveform = Waveform.Get(); waveform && !(sameFile && waveform->HasPeaks()))
        waveform->SetSource(recordFilename);
    scene::Ref<AudioPlayerView> self(this);
    auto& service = AudioPlayerService::Instance();
    _loading = true;
    // The service may hold this callback longer than the view lives, hence the Ref instead of a
    // plain this.
    auto load = service.LoadAudio(recordFilename, [self] {
        if (AudioPlayerView* view = self.Get())
            view->OnUnlinked();
    });
    // Read after the service has called back the view linked before (this one, maybe).
    const uint64_t unlinks = _unlinks;
    std::exception_ptr failure;
    try {
        co_await load;
    } catch (...) {
        // Held back so that the view's existence is checked and the loading flag cleared before it
        // is rethrown; a flag left set would block every later press.
        failure = std::current_exception();
    }
    if (!self)
        co_return std::string();
    _loading = false;
    if (failure)
        std::rethrow_exception(failure);
    // An unchanged counter shows that nothing reset the view during the wait, and the file name
    // shows that the player really holds this clip. Reloading in a linked view raises the counter
    // from 3 to 4 before it is read, so its own reset does not count against it.
    if (_unlinks != unlinks || service.LoadedFilename() != recordFilename)
        co_return Length ? Length->GetText() : std::string();
    _linked = true;
    std::string text = LengthText(service.GetLengthSeconds());
    if (ui::Text* length = Length.Get())
        length->SetText(text);
    co_return text;
}

// Compares the direct parent folder only, so a file in a subfolder of the records directory stores
// nothing.
void AudioPlayerView::StoreLength(const std::string& text) {
    // Only records have a length key; the save dialog's fresh recording is none yet.
    if (std::filesystem::path(_recordFilename).parent_path() !=
        std::filesystem::path(RecordsListTools::RecordsDirectory()))
        return;
    const std::string name = RecordsListTools::GetRecordName(_recordFilename);
    try {
        RecordsListTools::SaveRecordLength(name, text);
    } catch (const std::exception& e) {
        // The length is shown all the same; playback goes on.
        core::Log::Error("cannot store the length of " + name + ": " + e.what());
    }
    core::Log::Info("rec: " + name + ": " + text);
}

void AudioPlayerView::OnPlayPauseButton() {
    core::Spawn(PlayPause());
}

core::Task<void> AudioPlayerView::PlayPause() {
    scene::Ref<AudioPlayerView> self(this);
    if (!_linked) {
        if (_loading)
            co_return;  // the first press is still loading
        auto load = LoadAudio(_recordFilename);
        std::string text = co_await load;
        // The load can end without linking, or the view can be gone; either way nothing is stored
        // or played.
        if (!self || !_linked)
            co_return;
        StoreLength(text);
    }
    auto& service = AudioPlayerService::Instance();
    if (service.IsPlaying()) {
        service.Pause();
        ShowSprite(PlaySprite);
    } else {
        service.Play();
        ShowSprite(PauseSprite);
    }
}

void AudioPlayerView::OnSliderChangedPosition() {
    ui::Slider* slider = ProgressSlider.Get();
    if (!slider)
        return;
    if (_linked)
        AudioPlayerService::Instance().SetPosition01(slider->Value());
    else
        slider->SetValueWithoutNotify(0);
}

void AudioPlayerView::Update() {
    if (!_linked)
        return;
    auto& service = AudioPlayerService::Instance();
    ui::Slider* slider = ProgressSlider.Get();
    if (service.IsPlaying()) {
        // Set silently: a notified change would seek the player to the position just read from it.
        if (slider)
            slider->SetValueWithoutNotify(service.GetPosition01());
        return;
    }
    // Paused or at the end: back to the start, so the next play begins from the top.
    if (slider)
        slider->SetValue(0);
    ShowSprite(PlaySprite);
}

void AudioPlayerView::OnDisable() {
    // Only the linked view's clip can be playing; rows that scroll out of the list are
    // disabled too and must not stop another row's playback.
    if (_linked)
        AudioPlayerService::Instance().Stop();
}

}  // namespace recordings
