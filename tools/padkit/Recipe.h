#pragma once
// A preset recipe as read from data/presets/<label>.json: tempo, key, chord progression,
// the 48 sounds (layers of voices with step patterns and effects), the 16 effect pads and
// the cover design. ParseRecipe validates everything and names file and field on error.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Effects.h"

namespace padkit {

class RecipeError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct LayerSpec {
    std::string voice;
    std::map<std::string, double> params;  // voice defaults overlaid with the recipe's values
    std::string steps = "x";               // one character per step, see docs/padkit.md
    int grid = 4;                          // steps per beat
    std::string mode;                      // "note", "chord", "arp" (melodic voices)
    int octave = 4;
    double gainDb = 0;
    double pan = 0;
    double len = 1;       // held length of a note in steps (ties add to it)
    double vel = 0.9;     // velocity of notes written as 'x' and digits
    double human = 0;     // random timing in ms
    double humanVel = 0;  // random velocity spread
    std::optional<double> swing;
    std::string arp = "up";
    int arpOctaves = 1;
    int chordSize = 4;
    int center = 64;  // MIDI note the chord voicing gathers around
    std::vector<EffectSpec> fx;
};

struct SoundSpec {
    std::string name;   // file stem, e.g. "kick-a"
    std::string label;  // pad label, e.g. "Kick A"
    bool loop = true;
    int bars = 2;          // loops
    double seconds = 1.5;  // one-shots
    std::vector<LayerSpec> layers;
    std::vector<EffectSpec> fx;
    std::optional<double> lufs;
};

struct FxPadSpec {
    std::string kind;  // delay stutter tremolo distortion flanger lpf pitch
    std::string text;
    bool tempoSync = true;
    double timeMs = 0;
    std::string note = "1|8";
    std::string mod = "Normal";
    double feedback = 0.4, mix = 0.35, gain = 0.8, rate = 0.5, depth = 0.6, lpfFreq = 600;
    bool sweep = false;
    double pitch = 1.0;
};

struct CoverSpec {
    std::string style = "pads";  // pads | rings | sunset
    std::vector<std::string> colors;
    std::string subtitle;
};

struct PresetRecipe {
    std::string file;  // name of the recipe file (for messages)
    std::string label, name;
    int bpm = 120;
    bool remote = false;
    int order = 100;  // position in the preset list
    uint64_t seed = 1;
    std::string key = "A minor";
    int tonic = 57;                // MIDI number of the key's tonic in octave 3
    std::vector<int> scale;        // semitone offsets of the 7 scale steps
    std::vector<int> progression;  // scale degree (1..7) of each chord
    int chordBars = 1;
    double swing = 0;
    std::array<double, 8> loudness{};
    CoverSpec cover;
    std::vector<SoundSpec> sounds;
    std::vector<FxPadSpec> fx;

    size_t BarFrames() const;  // exact: recipes with a non-integer bar length are refused
};

// Throws RecipeError("<file>: <field path>: <what is wrong>").
PresetRecipe ParseRecipe(const std::string& path);
PresetRecipe ParseRecipeText(const std::string& text, const std::string& fileName);

// Note value and modifier lists of the effect pads, label and value, in authoring order.
const std::vector<std::pair<std::string, double>>& MeasurementValues();
const std::vector<std::pair<std::string, double>>& ModValues();

}  // namespace padkit
