#pragma once
// Renders one sound of a recipe (all its layers, patterns and effects) to a stereo float
// signal at 44100 Hz. A loop is exactly bars x bar length frames long and wraps onto itself:
// tails that ring past the end are folded onto the start and effects run in their steady
// state, so the last frame joins the first without a click.

#include <cstddef>

#include "Dsp.h"
#include "Recipe.h"

namespace padkit {

// Frames the sound will have: bars x bar frames for a loop, seconds x 44100 for a one-shot.
size_t SoundFrames(const PresetRecipe& recipe, const SoundSpec& sound);

// MIDI note of scale step `degree` (0 = tonic in octave 3, 7 = an octave up, may be negative).
int DegreeToMidi(const PresetRecipe& recipe, int degree);

// Scale degree (0-based) of the chord root sounding in bar `bar`.
int ChordRootAt(const PresetRecipe& recipe, int bar);

Stereo RenderSound(const PresetRecipe& recipe, size_t soundIndex);

}  // namespace padkit
