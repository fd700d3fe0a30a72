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

void RegisterComponents() {
    auto& r = scene::ComponentRegistry::Instance();

    r.Register<SoundEngineHost>("SoundEngineHost");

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

    r.Register<GridLayoutMerger>("GridLayoutMerger")
        .Field("xCount", &GridLayoutMerger::xCount)
        .Field("yCount", &GridLayoutMerger::yCount)
        .Field("spacing", &GridLayoutMerger::spacing)
        .Method("Merge", &GridLayoutMerger::Merge);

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
                    if (!args.is_array() || args.size() < 2)
                        throw std::invalid_argument("SetColor: expected a field name and a colour");
                    const auto name = scene::detail::ArgFromJson<std::string>(args[0]);
                    const auto value = scene::detail::ArgFromJson<scene::Color>(args[1]);
                    if (!c.Set(name, value))
                        throw std::invalid_argument("SetColor: unknown colour " + name);
                }));

    r.Register<SliderWithRefs, ui::Slider>("SliderWithRefs");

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

    r.Register<SoundPadAsset, PadAsset>("SoundPadAsset")
        .Property<int32_t>("SoundId", [](SoundPadAsset& p, int32_t id) { p.SetSoundId(id); });
    r.Register<LoopPadAsset, SoundPadAsset>("LoopPadAsset")
        .Enum("LoopState", &LoopPadAsset::LoopState,
              {{"PLAYING", engine::LoopState::PLAYING},
               {"WAITING", engine::LoopState::WAITING},
               {"STOPPED", engine::LoopState::STOPPED}});
    r.Register<OneshotPadAsset, SoundPadAsset>("OneshotPadAsset");

    r.Register<FxPadAsset, PadAsset>("FxPadAsset");
    r.Register<TimedFxPadAsset, FxPadAsset>("TimedFxPadAsset")
        .Field("TempoSync", &TimedFxPadAsset::TempoSync)
        .Field("TimeMs", &TimedFxPadAsset::TimeMs)
        .Field("measurementValue", &TimedFxPadAsset::measurementValue)
        .Field("modValue", &TimedFxPadAsset::modValue);
    r.Register<DelayFxPadAsset, TimedFxPadAsset>("DelayFxPadAsset")
        .Field("Feedback", &DelayFxPadAsset::Feedback)
        .Field("Mix", &DelayFxPadAsset::Mix);
    r.Register<StutterPadAsset, TimedFxPadAsset>("StutterPadAsset");
    r.Register<TremoloFxPadAsset, TimedFxPadAsset>("TremoloFxPadAsset");
    r.Register<DistortionFxPadAsset, FxPadAsset>("DistortionFxPadAsset")
        .Field("Gain", &DistortionFxPadAsset::Gain);
    r.Register<FlangerFxPadAsset, FxPadAsset>("FlangerFxPadAsset")
        .Field("Rate", &FlangerFxPadAsset::Rate)
        .Field("Depth", &FlangerFxPadAsset::Depth)
        .Field("Mix", &FlangerFxPadAsset::Mix);
    r.Register<LpfFxPadAsset, FxPadAsset>("LpfFxPadAsset")
        .Field("LpfFreq", &LpfFxPadAsset::LpfFreq)
        .Field("Sweep", &LpfFxPadAsset::Sweep);
    r.Register<PitchFxPadAsset, FxPadAsset>("PitchFxPadAsset")
        .Field("Pitch", &PitchFxPadAsset::Pitch)
        .Field("Sweep", &PitchFxPadAsset::Sweep);

    r.Register<XYTouchZone>("XYTouchZone")
        .Field("dot", &XYTouchZone::dot)
        .Field("verticalLine", &XYTouchZone::verticalLine)
        .Field("horizontalLine", &XYTouchZone::horizontalLine)
        .Field("LaunchpadController", &XYTouchZone::LaunchpadController)
        .Field("x", &XYTouchZone::x)
        .Field("y", &XYTouchZone::y);
}

}  // namespace presets
