/*
 * Turns a parsed preset recipe into the content of a pad grid and hands it to the kits library,
 * which builds the prefab JSON. BuildGridPrefab drives the rest: it makes a sample key for each
 * sound, and a component type name plus a field object for each effect pad. Note and modifier
 * labels become numbers through the same lists that the recipe parser checks them against.
 */
#include "GridWriter.h"

#include <stdexcept>

#include "kits/GridPrefab.h"

namespace padkit {

using nlohmann::ordered_json;

namespace {

// Throws instead of returning a default, because ParseFxPad already rejects labels outside these
// lists.
double ListValue(const std::vector<std::pair<std::string, double>>& list,
                 const std::string& label) {
    for (const auto& [l, v] : list)
        if (l == label)
            return v;
    throw std::logic_error("unknown list label " + label);
}

// Writes just the fields that belong to the pad's kind, so a flanger gets Rate, Depth and Mix but
// no Gain.
ordered_json FxFields(const FxPadSpec& f) {
    ordered_json c;
    c["Text"] = f.text;
    if (f.kind == "delay" || f.kind == "stutter" || f.kind == "tremolo") {
        c["TempoSync"] = f.tempoSync;
        c["TimeMs"] = f.timeMs;
        c["measurementValue"] = ListValue(MeasurementValues(), f.note);
        c["modValue"] = ListValue(ModValues(), f.mod);
        if (f.kind == "delay") {
            c["Feedback"] = f.feedback;
            c["Mix"] = f.mix;
        }
    } else if (f.kind == "distortion") {
        c["Gain"] = f.gain;
    } else if (f.kind == "flanger") {
        c["Rate"] = f.rate;
        c["Depth"] = f.depth;
        c["Mix"] = f.mix;
    } else if (f.kind == "lpf") {
        c["LpfFreq"] = f.lpfFreq;
        c["Sweep"] = f.sweep;
    } else if (f.kind == "pitch") {
        c["Pitch"] = f.pitch;
        c["Sweep"] = f.sweep;
    }
    return c;
}

}  // namespace

const char* ChannelHue(int channel) {
    return kits::ChannelHue(channel);
}

std::string Shade(const std::string& hex, double amount) {
    return kits::Shade(hex, amount);
}

std::string FxPadType(const std::string& kind) {
    if (kind == "delay")
        return "DelayFxPadAsset";
    if (kind == "stutter")
        return "StutterPadAsset";
    if (kind == "tremolo")
        return "TremoloFxPadAsset";
    if (kind == "distortion")
        return "DistortionFxPadAsset";
    if (kind == "flanger")
        return "FlangerFxPadAsset";
    if (kind == "lpf")
        return "LpfFxPadAsset";
    if (kind == "pitch")
        return "PitchFxPadAsset";
    throw std::logic_error("unknown effect pad kind " + kind);
}

ordered_json BuildGridPrefab(const PresetRecipe& r) {
    kits::GridContent grid;
    grid.label = r.label;
    for (size_t i = 0; i < r.sounds.size(); ++i) {
        // At least two digits, so the sound at index 7 of the kit "demo" gets the key
        // "demo/sample/07" and the keys sort in pad order.
        std::string key = (i < 10 ? "0" : "") + std::to_string(i);
        grid.sounds.push_back({r.label + "/sample/" + key, r.sounds[i].label, r.sounds[i].loop});
    }
    for (const FxPadSpec& f : r.fx)
        grid.fx.push_back({FxPadType(f.kind), FxFields(f), f.text});
    return kits::BuildGridPrefab(grid);
}

}  // namespace padkit
