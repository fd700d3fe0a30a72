/*
 * Keeps one non-owning pointer to the mixing system; setting another does not delete the old one,
 * and setting null leaves none.
 */
#include "engine/AudioRuntime.h"

#include <stdexcept>

namespace engine {
namespace {
mixer::System* g_system = nullptr;
}

void AudioRuntime::SetSystem(mixer::System* system) {
    g_system = system;
}

mixer::System* AudioRuntime::GetSystem() {
    if (!g_system)
        throw std::logic_error("no mixing system: the app sets one before any engine");
    return g_system;
}

bool AudioRuntime::HasSystem() {
    return g_system != nullptr;
}

}  // namespace engine
