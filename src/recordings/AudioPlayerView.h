#pragma once
// A play/pause button, a progress slider and a length text bound to the shared player
// (AudioPlayerService). Binding a view to a file loads nothing; the first press of play
// loads the file, which links the view (the view linked before resets itself). Only the
// linked view follows playback; it stores the record's length on that first press. Each
// records-list row and the save dialog carry one. Registered as "AudioPlayerView".

#include <cstdint>
#include <string>

#include "core/Task.h"
#include "recordings/WaveformView.h"
#include "scene/AssetRef.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "ui/Image.h"
#include "ui/Slider.h"
#include "ui/Text.h"

namespace recordings {

class AudioPlayerView : public scene::Component {
  public:
    // The button's picture, switched between PlaySprite and PauseSprite.
    scene::Ref<ui::Image> PlayPauseButton;
    scene::Ref<ui::Slider> ProgressSlider;  // 0..1
    scene::Ref<ui::Text> Length;
    scene::AssetRef PlaySprite;   // while not playing
    scene::AssetRef PauseSprite;  // while playing
    // The recording's picture; follows the bound file. Optional.
    scene::Ref<WaveformView> Waveform;

    // Binds the view to a file without loading it: unlinks the view, keeps the path and
    // shows recordLength.
    void LazyLoadAudio(const std::string& recordFilename, const std::string& recordLength);
    // Loads the file into the shared player and links the view; gives the length text
    // ("mm:ss"). When the load brings no clip of this file (missing, undecodable) or
    // another view loads meanwhile, the view stays unlinked and keeps its length text.
    core::Task<std::string> LoadAudio(std::string recordFilename);
    // Bound to the play/pause button: loads first when unlinked, then plays or pauses.
    void OnPlayPauseButton();
    core::Task<void> PlayPause();
    // Bound to the progress slider's value change: a linked view moves playback there, an
    // unlinked one puts the slider back to 0.
    void OnSliderChangedPosition();

    bool IsLinked() const { return _linked; }
    const std::string& RecordFilename() const { return _recordFilename; }

    // A length in seconds as "mm:ss", to the nearest millisecond; hours are dropped.
    static std::string LengthText(double seconds);

  protected:
    void Update() override;
    void OnDisable() override;

  private:
    void OnUnlinked();
    void ShowSprite(const scene::AssetRef& sprite);
    void StoreLength(const std::string& text);

    std::string _recordFilename;
    bool _linked = false;
    bool _loading = false;
    // Counts resets, so that a load finishing after one knows it no longer links.
    uint64_t _unlinks = 0;
};

}  // namespace recordings
