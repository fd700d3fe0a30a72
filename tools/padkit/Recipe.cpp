/*
 * Parses a preset's JSON into a PresetRecipe and stops at the first thing that is wrong.
 * ParseRecipe loads the file and ParseRecipeText walks the document from the root, calling a parse
 * function for each sound, layer, effect and effect pad. They read through Node, which pairs a
 * JSON value with its path, so a bad value raises a RecipeError naming the file and the place,
 * such as "sounds[3].layers[0].steps". Defaults for effect and voice parameters come from
 * FindEffect and FindVoice, and values given in the recipe replace them.
 */
#include "Recipe.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "Voices.h"

namespace padkit {

using nlohmann::json;

// Length of each note label as a fraction of a whole note, with 0 for disabled. The grid writer
// turns labels into these numbers.
const std::vector<std::pair<std::string, double>>& MeasurementValues() {
    static const std::vector<std::pair<std::string, double>> v = {
        {"disabled", 0}, {"1|1", 1},       {"1|2", 0.5},     {"1|4", 0.25},
        {"1|8", 0.125},  {"1|16", 0.0625}, {"1|32", 0.03125}};
    return v;
}

// Factors on a note's length: a dotted note lasts one and a half times as long, a triplet two
// thirds.
const std::vector<std::pair<std::string, double>>& ModValues() {
    static const std::vector<std::pair<std::string, double>> v = {
        {"disabled", 0}, {"Normal", 1}, {"Dotted", 1.5}, {"Triplet", 0.66667}};
    return v;
}

size_t PresetRecipe::BarFrames() const {
    // The division is in whole numbers and exact for tempos the parser accepts. At 120 bpm a bar
    // is 10584000 / 120 = 88200 frames, or two seconds.
    return static_cast<size_t>(44100 * 60 * 4 / bpm);
}

namespace {

// A JSON value with the path that leads to it, for messages.
class Node {
  public:
    // Keeps references to the JSON value and file name, so a Node must not outlive the parsed
    // document or the name it was made from.
    Node(const json& j, std::string path, const std::string& file)
        : _j(j), _path(std::move(path)), _file(file) {}

    // Always throws, so code after a failed check can rely on the value; an empty path stands for
    // the document's root.
    [[noreturn]] void Fail(const std::string& what) const {
        throw RecipeError(_file + ": " + (_path.empty() ? "(root)" : _path) + ": " + what);
    }
    const json& J() const { return _j; }
    const std::string& Path() const { return _path; }

    // Rejects keys outside the allowed set, so a misspelt optional field is reported and not
    // silently left at its default.
    void ExpectObject(const std::set<std::string>& allowed) const {
        if (!_j.is_object())
            Fail("expected an object");
        for (auto it = _j.begin(); it != _j.end(); ++it)
            if (!allowed.count(it.key()))
                Child(it.key()).Fail("unknown field");
    }
    bool Has(const std::string& key) const { return _j.is_object() && _j.contains(key); }
    // A missing key gives a Node on a shared null value instead of throwing, so callers can use it
    // just to name the path in a message. The null is static because the Node keeps a reference to
    // it.
    Node Child(const std::string& key) const {
        static const json null;
        const json& v = _j.contains(key) ? _j.at(key) : null;
        return Node(v, _path.empty() ? key : _path + "." + key, _file);
    }
    Node At(size_t i) const { return Node(_j.at(i), _path + "[" + std::to_string(i) + "]", _file); }
    // Fails on the child's path, so the message names the missing field and not its parent.
    Node Require(const std::string& key) const {
        if (!Has(key))
            Child(key).Fail("missing field");
        return Child(key);
    }

    std::string Str() const {
        if (!_j.is_string())
            Fail("expected a string");
        return _j.get<std::string>();
    }
    double Num(double lo, double hi) const {
        if (!_j.is_number())
            Fail("expected a number");
        double v = _j.get<double>();
        // Written as a negated test so that NaN would fail as well.
        if (!(v >= lo && v <= hi)) {
            std::ostringstream s;
            s << "value " << v << " is outside " << lo << " .. " << hi;
            Fail(s.str());
        }
        return v;
    }
    int Int(int lo, int hi) const {
        double v = Num(lo, hi);
        // 4.0 passes as 4, while 4.5 is refused. The cast below cannot overflow, since Num has
        // already held the value between two ints.
        if (v != std::floor(v))
            Fail("expected a whole number");
        return static_cast<int>(v);
    }
    bool Bool() const {
        if (!_j.is_boolean())
            Fail("expected true or false");
        return _j.get<bool>();
    }
    size_t ArraySize() const {
        if (!_j.is_array())
            Fail("expected an array");
        return _j.size();
    }

  private:
    const json& _j;
    std::string _path;
    const std::string& _file;
};

// A recipe's label goes into file names and sample keys, so the allowed characters keep path
// separators and spaces out.
bool IsSlug(const std::string& s) {
    if (s.empty() || s.size() > 40)
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// "F minor", "C# dorian", "Bb major" -> tonic MIDI number (octave 3) and scale steps.
void ParseKey(const Node& n, PresetRecipe& r) {
    std::string s = n.Str();
    static const std::map<std::string, int> names = {
        {"C", 0},  {"C#", 1}, {"Db", 1},  {"D", 2},   {"D#", 3}, {"Eb", 3},
        {"E", 4},  {"F", 5},  {"F#", 6},  {"Gb", 6},  {"G", 7},  {"G#", 8},
        {"Ab", 8}, {"A", 9},  {"A#", 10}, {"Bb", 10}, {"B", 11}};
    static const std::map<std::string, std::vector<int>> scales = {
        {"major", {0, 2, 4, 5, 7, 9, 11}},    {"minor", {0, 2, 3, 5, 7, 8, 10}},
        {"dorian", {0, 2, 3, 5, 7, 9, 10}},   {"phrygian", {0, 1, 3, 5, 7, 8, 10}},
        {"harmonic", {0, 2, 3, 5, 7, 8, 11}}, {"mixolydian", {0, 2, 4, 5, 7, 9, 10}}};
    // Splits at the first space, so the scale name must follow after exactly one. "F minor" gives
    // note 5, hence tonic 48 + 5 = 53, and the steps 0, 2, 3, 5, 7, 8, 10.
    auto sp = s.find(' ');
    if (sp == std::string::npos)
        n.Fail("expected \"<note> <scale>\", e.g. \"F minor\"");
    auto note = names.find(s.substr(0, sp));
    auto scale = scales.find(s.substr(sp + 1));
    if (note == names.end())
        n.Fail("unknown note name \"" + s.substr(0, sp) + "\"");
    if (scale == scales.end())
        n.Fail("unknown scale \"" + s.substr(sp + 1) + "\"");
    r.key = s;
    r.tonic = 48 + note->second;
    r.scale = scale->second;
}

EffectSpec ParseEffect(const Node& n) {
    // Checked here because Require on a value that is no object would report a missing type
    // instead.
    if (!n.J().is_object())
        n.Fail("expected an object");
    // The type comes first because it decides which other fields are allowed.
    std::string type = n.Require("type").Str();
    const EffectInfo* info = FindEffect(type);
    if (!info)
        n.Child("type").Fail("unknown effect \"" + type + "\"");
    EffectSpec e;
    e.type = type;
    std::set<std::string> allowed = {"type"};
    // Each parameter starts at the effect's default and its name joins the allowed fields.
    for (const auto& [k, v] : info->params) {
        allowed.insert(k);
        e.params[k] = v;
    }
    n.ExpectObject(allowed);
    for (const auto& [k, v] : info->params)
        if (n.Has(k))
            e.params[k] = n.Child(k).Num(-1e6, 1e6);
    // A second, narrower check on parameter names that effects may share. It applies to values
    // given in the recipe; defaults are taken as they are, and names the effect lacks were refused
    // above.
    auto range = [&](const char* k, double lo, double hi) {
        if (n.Has(k))
            n.Child(k).Num(lo, hi);
    };
    range("mix", 0, 1);
    range("feedback", 0, 0.95);
    range("freq", 10, 20000);
    range("q", 0.3, 20);
    range("size", 0, 1);
    range("damp", 0, 20000);
    range("depth", 0, 20);
    range("bits", 2, 16);
    range("steps", 0.25, 32);
    range("period", 0, 64);
    range("gain", -24, 24);
    range("db", -40, 24);
    return e;
}

std::vector<EffectSpec> ParseChain(const Node& n) {
    std::vector<EffectSpec> chain;
    size_t count = n.ArraySize();
    for (size_t i = 0; i < count; ++i)
        chain.push_back(ParseEffect(n.At(i)));
    return chain;
}

// Angle brackets are marks, not steps: "x.<3.>" has four steps.
size_t StepCount(const std::string& steps) {
    return std::count_if(steps.begin(), steps.end(), [](char c) { return c != '<' && c != '>'; });
}

LayerSpec ParseLayer(const Node& n, const SoundSpec& sound) {
    n.ExpectObject({"voice", "p", "steps", "grid", "mode", "octave", "gain", "pan", "len", "vel",
                    "human", "humanVel", "swing", "arp", "arpOctaves", "chordSize", "center",
                    "fx"});
    LayerSpec l;
    l.voice = n.Require("voice").Str();
    const VoiceInfo* info = FindVoice(l.voice);
    if (!info)
        n.Child("voice").Fail("unknown voice \"" + l.voice + "\"");
    // Loads the voice's defaults first; the map then also serves as the list of names that "p" may
    // set.
    for (const auto& [k, v] : info->params)
        l.params[k] = v;
    if (n.Has("p")) {
        Node p = n.Child("p");
        if (!p.J().is_object())
            p.Fail("expected an object");
        for (auto it = p.J().begin(); it != p.J().end(); ++it) {
            if (!l.params.count(it.key()))
                p.Child(it.key()).Fail("unknown parameter of voice \"" + l.voice + "\"");
            l.params[it.key()] = p.Child(it.key()).Num(-1e6, 1e6);
        }
    }
    l.octave = info->octave;
    // Voices without notes keep an empty mode, and giving them one is an error.
    l.mode = info->melodic ? "note" : "";
    if (n.Has("steps"))
        l.steps = n.Child("steps").Str();
    for (char c : l.steps)
        if (std::string(".-xXo123456789<>").find(c) == std::string::npos)
            n.Child("steps").Fail(std::string("unexpected character '") + c + "'");
    // Also protects the tiling check below, which divides by the step count.
    if (StepCount(l.steps) == 0)
        n.Child("steps").Fail("no steps");
    if (n.Has("grid")) {
        // 5 and 7 lie within the range that Int checks, so they need a test of their own.
        l.grid = n.Child("grid").Int(1, 8);
        if (l.grid == 5 || l.grid == 7)
            n.Child("grid").Fail("steps per beat must be 1,2,3,4,6 or 8");
    }
    if (n.Has("mode")) {
        l.mode = n.Child("mode").Str();
        if (!info->melodic)
            n.Child("mode").Fail("voice \"" + l.voice + "\" plays no notes");
        if (l.mode != "note" && l.mode != "chord" && l.mode != "arp")
            n.Child("mode").Fail("expected \"note\", \"chord\" or \"arp\"");
    }
    if (n.Has("octave"))
        l.octave = n.Child("octave").Int(0, 8);
    if (n.Has("gain"))
        l.gainDb = n.Child("gain").Num(-40, 12);
    if (n.Has("pan"))
        l.pan = n.Child("pan").Num(-1, 1);
    if (n.Has("len"))
        l.len = n.Child("len").Num(0.05, 256);
    if (n.Has("vel"))
        l.vel = n.Child("vel").Num(0, 1);
    if (n.Has("human"))
        l.human = n.Child("human").Num(0, 30);
    if (n.Has("humanVel"))
        l.humanVel = n.Child("humanVel").Num(0, 0.5);
    if (n.Has("swing"))
        l.swing = n.Child("swing").Num(0, 0.75);
    if (n.Has("arp")) {
        l.arp = n.Child("arp").Str();
        if (l.arp != "up" && l.arp != "down" && l.arp != "updown" && l.arp != "random")
            n.Child("arp").Fail("expected \"up\", \"down\", \"updown\" or \"random\"");
    }
    if (n.Has("arpOctaves"))
        l.arpOctaves = n.Child("arpOctaves").Int(1, 4);
    if (n.Has("chordSize"))
        l.chordSize = n.Child("chordSize").Int(1, 6);
    if (n.Has("center"))
        l.center = n.Child("center").Int(24, 108);
    if (n.Has("fx"))
        l.fx = ParseChain(n.Child("fx"));
    if (sound.loop) {
        // The pattern must repeat a whole number of times in the loop. Two bars at grid 4 make 2 *
        // 4 * 4 = 32 steps, so 16 steps fit twice, while 12 leave a remainder of 8 and fail.
        size_t total = static_cast<size_t>(sound.bars) * 4 * l.grid;
        size_t count = StepCount(l.steps);
        if (count > total || total % count != 0)
            n.Child("steps").Fail(std::to_string(count) + " steps do not tile a loop of " +
                                  std::to_string(total) + " steps");
    }
    return l;
}

SoundSpec ParseSound(const Node& n) {
    n.ExpectObject({"name", "label", "type", "bars", "seconds", "layers", "fx", "lufs"});
    SoundSpec s;
    s.name = n.Require("name").Str();
    if (!IsSlug(s.name))
        n.Child("name").Fail("use lower-case letters, digits and '-'");
    s.label = n.Require("label").Str();
    if (s.label.empty() || s.label.size() > 12)
        n.Child("label").Fail("1 to 12 characters");
    std::string type = n.Require("type").Str();
    if (type != "LOOP" && type != "ONESHOT")
        n.Child("type").Fail("expected LOOP or ONESHOT");
    // Type and length are settled before the layers, because ParseLayer reads loop and bars to
    // check its pattern.
    s.loop = type == "LOOP";
    // A loop's length is counted in bars and a one-shot's in seconds; giving the other unit is an
    // error, not ignored.
    if (s.loop) {
        s.bars = n.Require("bars").Int(1, 8);
        if (s.bars != 1 && s.bars != 2 && s.bars != 4 && s.bars != 8)
            n.Child("bars").Fail("a loop is 1, 2, 4 or 8 bars");
        if (n.Has("seconds"))
            n.Child("seconds").Fail("loops take \"bars\", not \"seconds\"");
    } else {
        s.seconds = n.Require("seconds").Num(0.5, 12);
        if (n.Has("bars"))
            n.Child("bars").Fail("one-shots take \"seconds\", not \"bars\"");
    }
    if (n.Has("lufs"))
        s.lufs = n.Child("lufs").Num(-40, -6);
    Node layers = n.Require("layers");
    size_t count = layers.ArraySize();
    if (count == 0)
        layers.Fail("a sound needs at least one layer");
    for (size_t i = 0; i < count; ++i)
        s.layers.push_back(ParseLayer(layers.At(i), s));
    if (n.Has("fx"))
        s.fx = ParseChain(n.Child("fx"));
    return s;
}

FxPadSpec ParseFxPad(const Node& n) {
    if (!n.J().is_object())
        n.Fail("expected an object");
    FxPadSpec f;
    f.kind = n.Require("kind").Str();
    // Starts with the fields common to all kinds and adds those of this one, so ExpectObject
    // refuses, say, "rate" on a delay pad.
    std::set<std::string> allowed = {"kind", "text"};
    if (f.kind == "delay")
        allowed.insert({"tempoSync", "timeMs", "note", "mod", "feedback", "mix"});
    else if (f.kind == "stutter" || f.kind == "tremolo")
        allowed.insert({"tempoSync", "timeMs", "note", "mod"});
    else if (f.kind == "distortion")
        allowed.insert("gain");
    else if (f.kind == "flanger")
        allowed.insert({"rate", "depth", "mix"});
    else if (f.kind == "lpf")
        allowed.insert({"freq", "sweep"});
    else if (f.kind == "pitch")
        allowed.insert({"pitch", "sweep"});
    else
        n.Child("kind").Fail("unknown effect pad \"" + f.kind +
                             "\" (delay, stutter, tremolo, distortion, flanger, lpf, pitch)");
    n.ExpectObject(allowed);
    f.text = n.Require("text").Str();
    if (f.text.empty() || f.text.size() > 14)
        n.Child("text").Fail("1 to 14 characters");
    if (n.Has("tempoSync"))
        f.tempoSync = n.Child("tempoSync").Bool();
    if (n.Has("timeMs"))
        f.timeMs = n.Child("timeMs").Num(1, 4000);
    // "note" is allowed just for delay, stutter and tremolo, so it marks the pads that have a
    // time. With tempoSync off, the time has to be given in milliseconds, and the note may then be
    // "disabled".
    if (allowed.count("note")) {
        if (!f.tempoSync && !n.Has("timeMs"))
            n.Child("timeMs").Fail("needed when tempoSync is off");
        if (n.Has("note"))
            f.note = n.Child("note").Str();
        if (n.Has("mod"))
            f.mod = n.Child("mod").Str();
        // Returns -1 for an unknown label, as 0 is already the value of "disabled".
        auto find = [](const auto& list, const std::string& label) {
            for (const auto& [l, v] : list)
                if (l == label)
                    return v;
            return -1.0;
        };
        double mv = find(MeasurementValues(), f.note), md = find(ModValues(), f.mod);
        if (mv < 0)
            n.Child("note").Fail("expected one of 1|1 1|2 1|4 1|8 1|16 1|32");
        if (md < 0)
            n.Child("mod").Fail("expected Normal, Dotted or Triplet");
        // Zero comes from "disabled", which would leave a synced pad without a length.
        if (f.tempoSync && mv == 0)
            n.Child("note").Fail("a tempo-synced pad needs a note value");
        if (f.tempoSync && md == 0)
            n.Child("mod").Fail("a tempo-synced pad needs a modifier");
    }
    if (n.Has("feedback"))
        f.feedback = n.Child("feedback").Num(0, 1);
    if (n.Has("mix"))
        f.mix = n.Child("mix").Num(0, 1);
    if (n.Has("gain"))
        f.gain = n.Child("gain").Num(0, 1.5);
    if (n.Has("rate"))
        f.rate = n.Child("rate").Num(0, 10);
    if (n.Has("depth"))
        f.depth = n.Child("depth").Num(0, 1);
    if (n.Has("freq"))
        f.lpfFreq = n.Child("freq").Num(10, 22000);
    if (n.Has("sweep"))
        f.sweep = n.Child("sweep").Bool();
    if (n.Has("pitch"))
        f.pitch = n.Child("pitch").Num(0, 5);
    return f;
}

}  // namespace

PresetRecipe ParseRecipeText(const std::string& text, const std::string& fileName) {
    json root;
    // A syntax error is rethrown as RecipeError, so it reaches the caller as the same type as a
    // bad field.
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        throw RecipeError(fileName + ": not valid JSON: " + e.what());
    }
    Node n(root, "", fileName);
    n.ExpectObject({"label", "name", "bpm", "remote", "order", "seed", "key", "progression",
                    "chordBars", "swing", "loudness", "cover", "sounds", "fx"});
    PresetRecipe r;
    r.file = fileName;
    r.label = n.Require("label").Str();
    if (!IsSlug(r.label))
        n.Child("label").Fail("use lower-case letters, digits and '-'");
    r.name = n.Require("name").Str();
    if (r.name.empty())
        n.Child("name").Fail("must not be empty");
    r.bpm = n.Require("bpm").Int(40, 240);
    // Keeps loop lengths exact. 10584000 divides by 125 into 84672 frames, but 128 would give
    // 82687.5 and is refused.
    if ((44100 * 60 * 4) % r.bpm != 0)
        n.Child("bpm").Fail("a bar at this tempo is not a whole number of frames at 44100 Hz");
    if (n.Has("remote"))
        r.remote = n.Child("remote").Bool();
    if (n.Has("order"))
        r.order = n.Child("order").Int(0, 1000);
    // The upper limit stays below the largest 32-bit int, as Int returns an int.
    if (n.Has("seed"))
        r.seed = static_cast<uint64_t>(n.Child("seed").Int(0, 2000000000));
    ParseKey(n.Require("key"), r);
    Node prog = n.Require("progression");
    size_t pc = prog.ArraySize();
    if (pc == 0)
        prog.Fail("needs at least one chord");
    for (size_t i = 0; i < pc; ++i)
        r.progression.push_back(prog.At(i).Int(1, 7));
    if (n.Has("chordBars"))
        r.chordBars = n.Child("chordBars").Int(1, 4);
    if (n.Has("swing"))
        r.swing = n.Child("swing").Num(0, 0.75);
    Node loud = n.Require("loudness");
    if (loud.ArraySize() != 8)
        loud.Fail("expected 8 targets (LUFS), one per mixer channel");
    for (size_t i = 0; i < 8; ++i)
        r.loudness[i] = loud.At(i).Num(-40, -6);
    if (n.Has("cover")) {
        Node c = n.Child("cover");
        c.ExpectObject({"style", "colors", "subtitle"});
        if (c.Has("style"))
            r.cover.style = c.Child("style").Str();
        if (r.cover.style != "pads" && r.cover.style != "rings" && r.cover.style != "sunset")
            c.Child("style").Fail("expected \"pads\", \"rings\" or \"sunset\"");
        if (c.Has("colors")) {
            Node cols = c.Child("colors");
            size_t k = cols.ArraySize();
            for (size_t i = 0; i < k; ++i) {
                std::string col = cols.At(i).Str();
                // A hash and six hex digits; the search starts at index 1 to pass over the hash.
                if (col.size() != 7 || col[0] != '#' ||
                    col.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
                    cols.At(i).Fail("expected a colour \"#RRGGBB\"");
                r.cover.colors.push_back(col);
            }
        }
        if (c.Has("subtitle"))
            r.cover.subtitle = c.Child("subtitle").Str();
    }
    // Replaces the whole list, not just the missing entries: two given colours are dropped for
    // this set. The advert renderer reads indices 0 to 2.
    if (r.cover.colors.size() < 3)
        r.cover.colors = {"#1B1F3B", "#3C78FF", "#F15BB5"};

    Node sounds = n.Require("sounds");
    if (sounds.ArraySize() != 48)
        sounds.Fail("expected 48 sounds (8 channels of 6)");
    std::set<std::string> names;
    for (size_t i = 0; i < 48; ++i) {
        r.sounds.push_back(ParseSound(sounds.At(i)));
        // The set's insert reports false in second when the name is already there.
        if (!names.insert(r.sounds.back().name).second)
            sounds.At(i).Child("name").Fail("name used twice");
    }
    Node fx = n.Require("fx");
    // Together with the 48 sounds this fills the grid's 64 pads.
    if (fx.ArraySize() != 16)
        fx.Fail("expected 16 effect pads");
    for (size_t i = 0; i < 16; ++i)
        r.fx.push_back(ParseFxPad(fx.At(i)));
    return r;
}

PresetRecipe ParseRecipe(const std::string& path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    std::string fileName = path.substr(path.find_last_of('/') + 1);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw RecipeError(path + ": cannot be read");
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseRecipeText(ss.str(), fileName);
}

}  // namespace padkit
