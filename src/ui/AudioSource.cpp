/*
 * Ends playback from the destroy hook, through the player it owns.
 */
#include "ui/AudioSource.h"

namespace ui {

void AudioSource::OnDestroy() {
    _player.Stop();
}

}  // namespace ui
