/*
 * Turns 48 sounds and 16 effect pads into the JSON tree of a grid. BuildGridPrefab checks the
 * counts, writes the root's components, then walks eight runs of eight cells; for each cell it
 * picks a set of colours and hands it to Pad, which nests the label and the progress bar under the
 * pad. Shade derives the dimmer colours of the sound pads by blending the run's hue over the
 * background. Nothing is kept between calls. ordered_json writes keys in the order they are set,
 * so reordering statements here changes the output.
 */
#include "kits/GridPrefab.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace kits {

using nlohmann::ordered_json;

namespace {

constexpr const char* kBackground = "#111319";
constexpr const char* kPanel = "#1A1D26";
constexpr const char* kLoadingPad = "#2A2D38";
constexpr const char* kLoadingText = "#5C6273";
constexpr const char* kFxInactive = "#3A3F52";
constexpr const char* kFxWaiting = "#4A5068";
constexpr const char* kAccent = "#3C78FF";

// The index is the run, which is also the mixer channel. KitCover.cpp holds its own copy of these
// eight, so a change here leaves the covers as they were.
const char* kHues[8] = {"#FF4D5E", "#FF8A3D", "#FFD23F", "#3DDC84",
                        "#2EC4D6", "#4D7CFF", "#9B5DE5", "#F15BB5"};

ordered_json Rect(std::initializer_list<double> anchorMin, std::initializer_list<double> anchorMax,
                  std::initializer_list<double> pivot, std::initializer_list<double> pos,
                  std::initializer_list<double> size) {
    ordered_json r;
    r["anchorMin"] = anchorMin;
    r["anchorMax"] = anchorMax;
    r["pivot"] = pivot;
    r["anchoredPosition"] = pos;
    r["sizeDelta"] = size;
    r["z"] = 0;
    return r;
}

ordered_json Component(const std::string& type, ordered_json fields) {
    ordered_json c;
    c["type"] = type;
    c["fields"] = std::move(fields);
    return c;
}

struct Look {
    std::string sliderFill, sliderBack, pad, text;
};

struct Looks {
    Look inactive, active, waiting, loading;
};

// The channel indexes the table directly, without the mask ChannelHue applies, so it must be 0 to
// 7, as the run number in BuildGridPrefab is.
Looks SoundLooks(int channel) {
    std::string hue = kHues[channel];
    Looks l;
    l.inactive = {Shade(hue, 0.55), Shade(hue, 0.18), Shade(hue, 0.30), "#C9CDD8"};
    l.waiting = {"#FFFFFF99", Shade(hue, 0.40), Shade(hue, 0.60), "#FFFFFF"};
    l.active = {"#FFFFFFCC", Shade(hue, 0.72), hue, "#111319"};
    l.loading = {kLoadingPad, kLoadingPad, kLoadingPad, kLoadingText};
    return l;
}

Looks FxLooks() {
    Looks l;
    // Effect pads have no progress: the bar takes the pad's own colour in every look.
    l.inactive = {kFxInactive, kFxInactive, kFxInactive, "#C9CDD8"};
    l.waiting = {kFxWaiting, kFxWaiting, kFxWaiting, "#FFFFFF"};
    l.active = {kAccent, kAccent, kAccent, "#FFFFFF"};
    l.loading = {kLoadingPad, kLoadingPad, kLoadingPad, kLoadingText};
    return l;
}

// A pad without a sound: the panel colour in every look, so it reads as an empty cell.
Looks InertLooks() {
    Looks l;
    l.inactive = {kPanel, kPanel, kPanel, kLoadingText};
    // An empty cell must not change when it plays or waits, so these looks copy the inactive one.
    l.waiting = l.inactive;
    l.active = l.inactive;
    l.loading = {kLoadingPad, kLoadingPad, kLoadingPad, kLoadingText};
    return l;
}

ordered_json ColorsFields(const Looks& l) {
    ordered_json c;
    c["SliderInactiveFillColor"] = l.inactive.sliderFill;
    c["SliderInactiveBackColor"] = l.inactive.sliderBack;
    c["SliderActiveFillColor"] = l.active.sliderFill;
    c["SliderActiveBackColor"] = l.active.sliderBack;
    c["SliderWaitingFillColor"] = l.waiting.sliderFill;
    c["SliderWaitingBackColor"] = l.waiting.sliderBack;
    c["SliderLoadingFillColor"] = l.loading.sliderFill;
    c["SliderLoadingBackColor"] = l.loading.sliderBack;
    c["PadInactiveColor"] = l.inactive.pad;
    c["PadActiveColor"] = l.active.pad;
    c["PadWaitingColor"] = l.waiting.pad;
    c["PadLoadingColor"] = l.loading.pad;
    c["TextInactiveColor"] = l.inactive.text;
    c["TextActiveColor"] = l.active.text;
    c["TextWaitingColor"] = l.waiting.text;
    c["TextLoadingColor"] = l.loading.text;
    return c;
}

// Effect pads label in the condensed cut: their one-word names ("TREMOLO") are long for a
// pad's width, and the narrower letters let every one of them be drawn larger.
enum class LabelFace { Plain, Condensed };

// Builds one cell. The name serves twice: it names the object and starts the path by which the
// slider refers to its fill, so both must come from the same string. The colours drawn at first
// are those of the inactive look, while the Colors component carries all four looks.
ordered_json Pad(const std::string& name, bool active, const std::string& padType,
                 ordered_json padFields, const Looks& looks, const std::string& text,
                 LabelFace face) {
    ordered_json pad;
    pad["name"] = name;
    pad["active"] = active;
    // Each pad gets the same position, since the root's GridLayout does the placing. 119 by 134
    // repeats its cellSize, and the two must change together.
    pad["rect"] = Rect({0, 1}, {0, 1}, {0.5, 0.5}, {0, 0}, {119, 134});
    pad["components"] = ordered_json::array(
        {Component("Image",
                   {{"color", looks.inactive.pad}, {"cornerRadius", 18}, {"raycastTarget", true}}),
         Component(padType, std::move(padFields)), Component("Colors", ColorsFields(looks))});

    ordered_json label;
    label["name"] = "Label";
    // The bottom inset of 16 clears the progress bar, which begins 10 above the pad's edge and is
    // 6 high.
    label["rect"] = {{"anchorMin", {0, 0}},  {"anchorMax", {1, 1}},   {"pivot", {0.5, 0.5}},
                     {"offsetMin", {8, 16}}, {"offsetMax", {-8, -8}}, {"z", 0}};
    ordered_json textFields = {{"text", text},      {"fontSize", 30},
                               {"minFontSize", 16}, {"color", looks.inactive.text},
                               {"bold", true},      {"alignment", "middle-center"},
                               {"wrap", true}};
    if (face == LabelFace::Condensed)
        textFields["condensed"] = true;
    label["components"] = ordered_json::array({Component("Text", std::move(textFields))});

    ordered_json background;
    background["name"] = "Background";
    background["rect"] = Rect({0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0});
    background["components"] = ordered_json::array({Component(
        "Image",
        {{"color", looks.inactive.sliderBack}, {"cornerRadius", 3}, {"raycastTarget", false}})});
    ordered_json fill;
    fill["name"] = "Fill";
    // Both anchors sit at the left edge and the width is 0, which agrees with the slider's
    // starting value of 0.
    fill["rect"] = Rect({0, 0}, {0, 1}, {0, 0.5}, {0, 0}, {0, 0});
    fill["components"] = ordered_json::array({Component(
        "Image",
        {{"color", looks.inactive.sliderFill}, {"cornerRadius", 3}, {"raycastTarget", false}})});

    ordered_json progress;
    progress["name"] = "Progress";
    progress["rect"] = Rect({0, 0}, {1, 0}, {0.5, 0}, {0, 10}, {-32, 6});
    progress["components"] = ordered_json::array(
        {Component("SliderWithRefs", {{"minValue", 0},
                                      {"maxValue", 1},
                                      {"value", 0},
                                      {"direction", "leftToRight"},
                                      {"fillRect", {{"object", name + "/Progress/Fill"}}},
                                      {"interactable", false}})});
    progress["children"] = ordered_json::array({background, fill});

    pad["children"] = ordered_json::array({label, progress});
    return pad;
}

}  // namespace

// The mask keeps the index inside the table for any int: 8 gives hue 0 and -1 gives hue 7.
const char* ChannelHue(int channel) {
    return kHues[channel & 7];
}

// Moves each colour channel from the background towards the hue by `amount` and rounds it. For
// #FF4D5E at 0.30, red is 17 + (255 - 17) * 0.30 = 88.4, so 88 or 58 in hex, and the whole result
// is #58242E. The input must be # and six hex digits, because the pairs are read by position.
std::string Shade(const std::string& hex, double amount) {
    auto rgb = [](const std::string& h, int i) {
        return std::stoi(h.substr(1 + 2 * i, 2), nullptr, 16);
    };
    char buf[8];
    int c[3];
    for (int i = 0; i < 3; ++i) {
        double bg = rgb(kBackground, i), fg = rgb(hex, i);
        c[i] = static_cast<int>(std::lround(bg + (fg - bg) * amount));
    }
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c[0], c[1], c[2]);
    return buf;
}

// The counts are checked first because the loops index both lists without a bound: 64 cells less
// two effect cells in each of eight runs leaves 48 sounds.
ordered_json BuildGridPrefab(const GridContent& grid) {
    if (grid.sounds.size() != kGridSounds || grid.fx.size() != kGridFxPads)
        throw std::logic_error("a pad grid has 48 sound pads and 16 effect pads");
    ordered_json root;
    root["name"] = "Grid";
    root["active"] = true;
    root["rect"] = Rect({0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0});

    // Both lists go by sound id, so an inert sound keeps its entry; leaving one out would shift
    // the ids after it.
    ordered_json refs = ordered_json::array(), labels = ordered_json::array();
    for (const GridSound& s : grid.sounds) {
        refs.push_back({{"asset", s.sampleKey}});
        labels.push_back(s.label);
    }
    // With the effect pads inactive, the 48 sound pads fill six rows column by column, so each run
    // becomes one column of the 8 by 6 grid.
    root["components"] = ordered_json::array(
        {Component("PresetAsset", {{"PresetMeta", {{"asset", grid.label + "/meta"}}},
                                   {"SoundReferences", refs},
                                   {"SoundPadLabels", labels}}),
         Component("GridLayout", {{"cellSize", {119, 134}},
                                  {"spacing", {16, 16}},
                                  {"startAxis", "vertical"},
                                  {"constraint", "fixedRowCount"},
                                  {"constraintCount", 6}}),
         Component("GridLayoutMerger", {{"xCount", 8}, {"yCount", 6}, {"spacing", 16}})});

    ordered_json pads = ordered_json::array();
    // Sounds and effects are counted apart. Each run takes six sounds, so sound / 6 equals the
    // run: run 2, position 6 is sound 2 * 6 + 5 = 17, because position 5 went to an effect.
    int sound = 0, fx = 0;
    for (int run = 0; run < 8; ++run) {
        for (int pos = 0; pos < 8; ++pos) {
            if (pos == 5 || pos == 7) {
                const GridFxPad& f = grid.fx[fx];
                std::string name = fx == 0 ? "FxPad" : "FxPad (" + std::to_string(fx) + ")";
                pads.push_back(
                    Pad(name, false, f.type, f.fields, FxLooks(), f.text, LabelFace::Condensed));
                ++fx;
            } else {
                const GridSound& s = grid.sounds[sound];
                std::string name = "Pad " + std::to_string(sound);
                pads.push_back(Pad(name, true, s.loop ? "LoopPadAsset" : "OneshotPadAsset",
                                   {{"Text", s.label}}, s.inert ? InertLooks() : SoundLooks(run),
                                   s.label, LabelFace::Plain));
                ++sound;
            }
        }
    }
    root["children"] = std::move(pads);
    return root;
}

}  // namespace kits
