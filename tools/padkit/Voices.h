#pragma once
// The instrument voices of padkit's synthesiser (drums, basses, keys, leads, vox, textures
// and effects) and the table that names them with their parameters and defaults.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Dsp.h"

namespace padkit {

// Parameters of one voice: the voice's defaults overlaid with what the recipe sets.
class VoiceParams {
  public:
    VoiceParams() = default;
    explicit VoiceParams(std::map<std::string, double> values) : _values(std::move(values)) {}
    double operator()(const char* name) const;
    void Set(const std::string& name, double v) { _values[name] = v; }

  private:
    std::map<std::string, double> _values;
};

// One note as the pattern renderer hands it to a voice.
struct NoteEvent {
    double midi = 60;      // pitch (melodic voices)
    double prevMidi = 60;  // pitch of the previous note of the layer (glides)
    double lengthSec = 0;  // held time
    double vel = 1;        // 0..1
    int index = 0;         // note number within the layer (vowel choice and such)
};

using VoiceRender = void (*)(const VoiceParams&, const NoteEvent&, Rng&, Stereo& out);
using VoiceTail = double (*)(const VoiceParams&);

struct VoiceInfo {
    std::string name;
    bool melodic = false;
    int octave = 4;  // default octave of chord roots for melodic voices
    std::vector<std::pair<std::string, double>> params;
    VoiceRender render = nullptr;
    VoiceTail tail = nullptr;  // seconds the voice may sound after the note is released
};

// nullptr when unknown.
const VoiceInfo* FindVoice(const std::string& name);
std::vector<std::string> VoiceNames();

}  // namespace padkit
