#pragma once
// The one shared player of recordings: it holds one clip at a time, played by the audio
// player component (ui::AudioSource) on the main scene's controller object, beside the
// sound engine. Views (AudioPlayerView) load their file into it; the view that loaded
// before is called back so that it resets itself, so only one view shows progress at a
// time. Main thread only.

#include <functional>
#include <string>

#include "core/Task.h"
#include "framework/Service.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "ui/AudioSource.h"

namespace recordings {

class AudioPlayerService : public framework::Service<AudioPlayerService> {
  public:
    // The decoder reports a clip's exact decoded length (encoder delay and padding
    // removed), which is the span the player's position runs over: the slider's 0..1
    // maps onto the whole clip with a factor of 1 (docs/recordings.md).
    static constexpr double kAudioLengthFactor = 1.0;

    // Takes the audio player component on the holder's object (adding one when it has
    // none) unless the service still has a live one. Completes at once.
    core::Task<void> Initialize(scene::Component& audioSourceHolder);

    // Calls back the view that loaded last, remembers onUnlinked for the next load, pauses,
    // and decodes the file into the player (on a worker). A missing file logs
    // "file not found: <path>", an undecodable one the decoder's error; either way the
    // player keeps the clip it held.
    core::Task<void> LoadAudio(std::string filename, std::function<void()> onUnlinked);

    float GetLengthSeconds() const { return static_cast<float>(_audioLength); }
    float GetPositionSeconds() const;
    float GetPosition01() const;
    void SetPosition01(float pos);
    void Play();
    void Pause();
    void Stop();
    bool IsPlaying() const;

    // The file whose clip the player holds ("" before the first successful load).
    const std::string& LoadedFilename() const { return _loadedFilename; }
    ui::AudioSource* AudioSource() const { return _audioSource.Get(); }

  private:
    friend class framework::Service<AudioPlayerService>;
    AudioPlayerService();
    os::ClipPlayer* Player() const;
    void Reset();

    std::function<void()> _onUnlinked;
    scene::Ref<ui::AudioSource> _audioSource;
    double _audioLength = 0;
    std::string _loadedFilename;
    // The latest load wins: an earlier one that finishes later changes nothing.
    uint64_t _loads = 0;
};

}  // namespace recordings
