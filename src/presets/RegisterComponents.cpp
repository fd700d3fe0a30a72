/*
 * Binds the pad grid's component classes to the string names that scene data uses, listing for
 * each the fields data may set and the methods that can be called by name. Numeric fields are
 * registered with the lowest and highest value a grid file may give them. A second template
 * argument names the base type, so the pads are registered from the root down: PadAsset, then the
 * sound and effect bases, then the concrete pads.
 */
#include "presets/RegisterComponents.h"

#include <functional>
#include <string>

#include "presets/Colors.h"
#include "presets/DelayFxPadAsset.h"
#include "presets/DistortionFxPadAsset.h"
#include "presets/FlangerFxPadAsset.h"
#include "presets/GridLayoutMerger.h"
#include "presets/LoopPadAsset.h"
#include "presets/LpfFxPadAsset.h"
#include "presets/OneshotPadAsset.h"
#include "presets/PitchFxPadAsset.h"
#include "presets/PresetAsset.h"
#include "presets/SliderWithRefs.h"
#include "presets/SoundEngineHost.h"
#include "presets/StutterPadAsset.h"
#include "presets/TremoloFxPadAsset.h"
#include "presets/XYTouchZone.h"
#include "scene/ComponentRegistry.h"
#include "ui/Image.h"
#include "ui/Slider.h"
#include "ui/Text.h"

namespace presets {
namespace {

// Ranges of the numbers a pad grid file may set: effect parameters take the ranges of the
// mixer's units (docs/mixer.md), times the echo's longest delay, note fractions up to a
// whole bar (4 = four whole notes, with room for dotted values).
constexpr int kPadCount = 48;
// Limits xCount and yCount separately, so the largest grid the two ranges admit is 64 by 64, or
// 4096 cells.
constexpr double kMaxGridCells = 64;
constexpr double kMaxSpacing = 1000;
// Bounds the fixed TimeMs only. A tempo-synced time is computed from the two note fractions and
// the tempo, so this limit does not apply to it.
constexpr double kMaxEffectTimeMs = 5000;
constexpr double kMaxNoteFraction = 4;

}  // namespace

void RegisterComponents() {
    auto& r = scene::ComponentRegistry::Instance();

    // The type has a pure virtual getter, so no object can be made of it directly; a screen
    // component has to derive from it.
    r.Register<SoundEngineHost>("SoundEngineHost");

    // FontAsset goes through its setter because the member behind it is private. The engine is not
    // among the fields: it is attached from code with SetSoundEngineController, which then runs
    // PushToPads.
    r.Register<PresetAsset>("PresetAsset")
        .Field("PresetMeta", &PresetAsset::PresetMeta)
        .Property<scene::AssetRef>("FontAsset",
                                   [](PresetAsset& p, scene::AssetRef f) { p.SetFontAsset(f); })
        .Field("SoundReferences", &PresetAsset::SoundReferences)
        .Field("SoundPadLabels", &PresetAsset::SoundPadLabels)
        .Method("PushToPads", &PresetAsset::PushToPads)
        .Method("SetInactiveAll", &PresetAsset::SetInactiveAll)
        .Method("SetActiveAll", &PresetAsset::SetActiveAll)
        .Method("SetWaitingAll", &PresetAsset::SetWaitingAll)
        .Method("SetLoadingAll", &PresetAsset::SetLoadingAll)
        .Method("SortHierarchy", &PresetAsset::SortHierarchy);

    // The counts start at 1 so that the grid has at least one cell in each direction, while a
    // spacing of 0 is allowed and makes neighbouring cells touch.
    r.Register<GridLayoutMerger>("GridLayoutMerger")
        .Field("xCount", &GridLayoutMerger::xCount, 1, kMaxGridCells)
        .Field("yCount", &GridLayoutMerger::yCount, 1, kMaxGridCells)
        .Field("spacing", &GridLayoutMerger::spacing, 0, kMaxSpacing)
        .Method("Merge", &GridLayoutMerger::Merge);

    // The result is kept in a variable because the colour fields are added in a loop over the
    // table in Colors; a colour added to that table becomes settable without a change here.
    auto colors = r.Register<Colors>("Colors");
    for (const auto& f : Colors::AllFields())
        colors.Field(f.name, f.field);
    colors.Method("OnValueChangedInactive", &Colors::OnValueChangedInactive)
        .Method("OnValueChangedActive", &Colors::OnValueChangedActive)
        .Method("OnValueChangedWaiting", &Colors::OnValueChangedWaiting)
        .Method("OnValueChangedLoading", &Colors::OnValueChangedLoading)
        .Method("SetColor",
                std::function<void(Colors&, const nlohmann::json&)>([](Colors& c,
                                                                       const nlohmann::json& args) {
                    // The shape is checked first because indexing a const JSON array past its end
                    // is undefined. Elements after the second are ignored.
                    if (!args.is_array() || args.size() < 2)
                        throw std::invalid_argument("SetColor: expected a field name and a colour");
                    // Both arguments are converted before Set is called, so a conversion that
                    // throws leaves the colours as they were.
                    const auto name = scene::detail::ArgFromJson<std::string>(args[0]);
                    const auto value = scene::detail::ArgFromJson<scene::Color>(args[1]);
                    // Set reports an unknown name by returning false; throwing turns a misspelled
                    // name into an error instead of a call that silently does nothing.
                    if (!c.Set(name, value))
                        throw std::invalid_argument("SetColor: unknown colour " + name);
                }));

    r.Register<SliderWithRefs, ui::Slider>("SliderWithRefs");

    // These fields belong to every kind of pad. On an active sound pad, Text is replaced by the
    // grid's own label when PushToPads runs; effect pads keep the Text given here.
    r.Register<PadAsset>("PadAsset")
        .Field("Text", &PadAsset::Text)
        .Field("TextView", &PadAsset::TextView)
        .Field("Slider", &PadAsset::Slider)
        .Field("PadBackgroundImage", &PadAsset::PadBackgroundImage)
        .Field("colors", &PadAsset::colors)
        .Method("BuildView", &PadAsset::BuildView)
        .Method("SetInactive", &PadAsset::SetInactive)
        .Method("SetActive", &PadAsset::SetActive)
        .Method("SetWaiting", &PadAsset::SetWaiting)
        .Method("SetLoading", &PadAsset::SetLoading)
        .Method("PressFromKey", &PadAsset::PressFromKey)
        .Method("ReleaseFromKey", &PadAsset::ReleaseFromKey)
        .Method("SetKeyHint", &PadAsset::SetKeyHint);

    // Both bounds are inclusive: 48 pads give ids 0 to 47.
    r.Register<SoundPadAsset, PadAsset>("SoundPadAsset")
        .Property<int32_t>(
            "SoundId", [](SoundPadAsset& p, int32_t id) { p.SetSoundId(id); }, 0, kPadCount - 1);
    // Data gives the state by name, so a state added to the engine's enum needs a row here before
    // a grid file can use it.
    r.Register<LoopPadAsset, SoundPadAsset>("LoopPadAsset")
        .Enum("LoopState", &LoopPadAsset::LoopState,
              {{"PLAYING", engine::LoopState::PLAYING},
               {"WAITING", engine::LoopState::WAITING},
               {"STOPPED", engine::LoopState::STOPPED}});
    r.Register<OneshotPadAsset, SoundPadAsset>("OneshotPadAsset");

    r.Register<FxPadAsset, PadAsset>("FxPadAsset");
    // TempoSync decides which numbers count: TimeMs when it is off, the product of
    // measurementValue and modValue when it is on. Zero is within both fraction ranges because the
    // "disabled" choice has that value.
    r.Register<TimedFxPadAsset, FxPadAsset>("TimedFxPadAsset")
        .Field("TempoSync", &TimedFxPadAsset::TempoSync)
        .Field("TimeMs", &TimedFxPadAsset::TimeMs, 0, kMaxEffectTimeMs)
        .Field("measurementValue", &TimedFxPadAsset::measurementValue, 0, kMaxNoteFraction)
        .Field("modValue", &TimedFxPadAsset::modValue, 0, kMaxNoteFraction);
    r.Register<DelayFxPadAsset, TimedFxPadAsset>("DelayFxPadAsset")
        .Field("Feedback", &DelayFxPadAsset::Feedback, 0, 1)
        .Field("Mix", &DelayFxPadAsset::Mix, 0, 1);
    // Stutter and tremolo add no fields; the inherited time is their only setting.
    r.Register<StutterPadAsset, TimedFxPadAsset>("StutterPadAsset");
    r.Register<TremoloFxPadAsset, TimedFxPadAsset>("TremoloFxPadAsset");
    r.Register<DistortionFxPadAsset, FxPadAsset>("DistortionFxPadAsset")
        .Field("Gain", &DistortionFxPadAsset::Gain, 0, 1);
    r.Register<FlangerFxPadAsset, FxPadAsset>("FlangerFxPadAsset")
        .Field("Rate", &FlangerFxPadAsset::Rate, 0, 20)
        .Field("Depth", &FlangerFxPadAsset::Depth, 0, 1)
        .Field("Mix", &FlangerFxPadAsset::Mix, 0, 1);
    r.Register<LpfFxPadAsset, FxPadAsset>("LpfFxPadAsset")
        .Field("LpfFreq", &LpfFxPadAsset::LpfFreq, 10, 22000)
        .Field("Sweep", &LpfFxPadAsset::Sweep);
    // The lower bound is 0.01 rather than 0, which keeps the multiplier positive; 1 leaves the
    // pitch unchanged.
    r.Register<PitchFxPadAsset, FxPadAsset>("PitchFxPadAsset")
        .Field("Pitch", &PitchFxPadAsset::Pitch, 0.01, 5)
        .Field("Sweep", &PitchFxPadAsset::Sweep);

    // The range on x and y covers values set from data. During a touch they are overwritten with
    // the unclamped position: a finger at 150 in a zone 100 wide gives x = 1.5, while the engine
    // receives 1.
    r.Register<XYTouchZone>("XYTouchZone")
        .Field("dot", &XYTouchZone::dot)
        .Field("verticalLine", &XYTouchZone::verticalLine)
        .Field("horizontalLine", &XYTouchZone::horizontalLine)
        .Field("LaunchpadController", &XYTouchZone::LaunchpadController)
        .Field("x", &XYTouchZone::x, 0, 1)
        .Field("y", &XYTouchZone::y, 0, 1);
}

}  // namespace presets
