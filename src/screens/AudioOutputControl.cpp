/*
 * Keeps one process-wide control: Install replaces it, Uninstall empties it, and a pointer from
 * Installed must not be used after Uninstall.
 */
#include "screens/AudioOutputControl.h"

#include <optional>

namespace screens {

namespace {
std::optional<AudioOutputControl> g_control;
}

void AudioOutputControl::Install(AudioOutputControl control) {
    g_control = std::move(control);
}

void AudioOutputControl::Uninstall() {
    g_control.reset();
}

const AudioOutputControl* AudioOutputControl::Installed() {
    return g_control ? &*g_control : nullptr;
}

}  // namespace screens
