#include "presets/PresetAsset.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <string>

#include "core/Log.h"
#include "presets/FxPadAsset.h"
#include "presets/GridLayoutMerger.h"
#include "presets/PadAsset.h"
#include "presets/SoundPadAsset.h"
#include "scene/SceneObject.h"
#include "ui/GridLayout.h"
#include "ui/Text.h"

namespace presets {

namespace {

// The components of type T under root (root included) on objects that are active
// themselves, as are their ancestors up to root, in hierarchy order. Unlike the scene's
// own search this does not depend on the cached hierarchy activity, which is not yet set
// for the children while the grid itself wakes.
template <class T>
std::vector<T*> ActiveUnder(scene::SceneObject& root) {
    std::vector<T*> out;
    std::function<void(scene::SceneObject&)> visit = [&](scene::SceneObject& o) {
        for (T* t : o.GetComponents<T>())
            out.push_back(t);
        for (size_t i = 0; i < o.ChildCount(); ++i) {
            scene::SceneObject* child = o.Child(i);
            if (child->ActiveSelf())
                visit(*child);
        }
    };
    visit(root);
    return out;
}

}  // namespace

settings::PresetMetaPtr PresetAsset::GetPresetMeta() const {
    try {
        return PresetMeta.Get<settings::PresetMeta>();
    } catch (const std::exception& e) {
        core::Log::Error("preset meta \"" + PresetMeta.Key() + "\": " + e.what());
        return nullptr;
    }
}

void PresetAsset::SetPresetMeta(settings::PresetMetaPtr meta) {
    const std::string key = meta ? meta->Label + "/meta" : std::string();
    PresetMeta = meta ? scene::AssetRef::FromValue<settings::PresetMeta>(std::move(meta), key)
                      : scene::AssetRef();
}

int PresetAsset::Bpm() const {
    auto meta = GetPresetMeta();
    return meta ? meta->Bpm : 0;
}

void PresetAsset::SetFontAsset(scene::AssetRef font) {
    _fontAsset = std::move(font);
}

std::vector<PadAsset*> PresetAsset::PadAssets() const {
    std::vector<PadAsset*> out;
    out.reserve(_padAssets.size());
    for (const auto& ref : _padAssets)
        if (PadAsset* pad = ref.Get())
            out.push_back(pad);
    return out;
}

void PresetAsset::SetPadAssets(const std::vector<PadAsset*>& pads) {
    _padAssets.assign(pads.begin(), pads.end());
    _padAssetsSet = true;
}

void PresetAsset::SetSoundEngineController(engine::SoundEngineController* engine) {
    _soundEngineController = engine;
    PushToPads();
}

std::vector<PadAsset*> PresetAsset::AllPads() const {
    return Object() ? Object()->GetComponentsInChildren<PadAsset>(true) : std::vector<PadAsset*>{};
}

void PresetAsset::PushToPads() {
    if (!Object())
        return;
    const std::vector<SoundPadAsset*> soundPads = ActiveUnder<SoundPadAsset>(*Object());
    SetPadAssets(AllPads());
    for (PadAsset* pad : PadAssets()) {
        pad->SetSoundEngineController(_soundEngineController);
        pad->SetPresetAsset(this);
    }
    if (SoundReferences.size() != soundPads.size()) {
        core::Log::Error("wrong number of samples");
        return;
    }
    for (size_t i = 0; i < SoundReferences.size(); ++i) {
        if (i >= SoundPadLabels.size()) {
            core::Log::Error("sound pad " + std::to_string(i) + " has no label");
            break;
        }
        soundPads[i]->Text = SoundPadLabels[i];
    }
    BuildViews();
}

void PresetAsset::BuildViews() {
    for (PadAsset* pad : AllPads())
        pad->BuildView();
    if (auto* merger = Object()->GetComponent<GridLayoutMerger>())
        merger->Merge();
    FitLabels();
}

namespace {

// Draws every label at the largest size up to `authored` at which each of them fits (its
// own best fit); returns that size. `authored` is taken from the labels the first time.
float FitToOneSize(const std::vector<ui::Text*>& labels, float* authored) {
    if (labels.empty())
        return 0;
    if (*authored <= 0)
        for (ui::Text* label : labels)
            *authored = std::max(*authored, label->FontSize());
    float size = *authored;
    for (ui::Text* label : labels) {
        label->SetFontSize(*authored);
        if (!label->GetText().empty())
            size = std::min(size, label->EffectiveFontSize());
    }
    for (ui::Text* label : labels)
        label->SetFontSize(size);
    return size;
}

}  // namespace

void PresetAsset::FitLabels() {
    if (!Object())
        return;
    const ui::GridLayout* grid = Object()->GetComponent<ui::GridLayout>();
    std::vector<ui::Text*> sound, fx;
    for (PadAsset* pad : AllPads()) {
        ui::Text* label = pad->TextView.Get();
        if (!label)
            continue;
        if (dynamic_cast<SoundPadAsset*>(pad)) {
            sound.push_back(label);
            continue;
        }
        fx.push_back(label);
        // A hidden effect pad is left out of the grid's layout; it takes its cell's size
        // when shown, so its label is fitted to that size.
        if (grid && !pad->Object()->ActiveSelf())
            pad->Object()->Rect().sizeDelta = grid->cellSize;
        scene::RectTransform& r = label->Object()->Rect();
        const scene::Vector2 top = r.OffsetMax();
        r.SetOffsetMin({r.OffsetMin().x, -top.y});
    }
    _soundLabelSize = FitToOneSize(sound, &_soundLabelMax);
    _fxLabelSize = FitToOneSize(fx, &_fxLabelMax);
}

void PresetAsset::SetInactiveAll() {
    if (!_padAssetsSet)
        PushToPads();
    for (PadAsset* pad : PadAssets())
        pad->SetInactive();
}

void PresetAsset::SetActiveAll() {
    if (!_padAssetsSet)
        PushToPads();
    for (PadAsset* pad : PadAssets())
        pad->SetActive();
}

void PresetAsset::SetWaitingAll() {
    if (!_padAssetsSet)
        PushToPads();
    for (PadAsset* pad : PadAssets())
        pad->SetWaiting();
}

void PresetAsset::SetLoadingAll() {
    if (!_padAssetsSet)
        PushToPads();
    for (PadAsset* pad : PadAssets())
        if (dynamic_cast<SoundPadAsset*>(pad))
            pad->SetLoading();
}

int PresetAsset::FxPadIndexForName(const std::string& name) {
    for (int n = 0; n < 16; ++n) {
        const std::string expected = n == 0 ? "FxPad" : "FxPad (" + std::to_string(n) + ")";
        if (name == expected)
            return 8 * (n / 2) + 5 + 2 * (n % 2);
    }
    return -1;
}

void PresetAsset::SortHierarchy() {
    if (!Object())
        return;
    std::vector<FxPadAsset*> fxPads;
    for (FxPadAsset* pad : Object()->GetComponentsInChildren<FxPadAsset>(true))
        if (pad->Object() != Object())
            fxPads.push_back(pad);
    for (FxPadAsset* pad : fxPads) {
        pad->Object()->SetAsLastSibling();
        pad->Object()->Rect().localScale = {1, 1, 1};
    }
    for (FxPadAsset* pad : fxPads) {
        const int index = FxPadIndexForName(pad->Object()->Name());
        if (index >= 0)
            pad->Object()->SetSiblingIndex(index);
    }
}

void PresetAsset::Awake() {
    // A grid instantiated under a hidden screen wakes only when that screen is shown,
    // possibly long after the engine was attached; from then on the pads' looks follow the
    // engine's events, and repainting them here would leave ready pads looking loading.
    if (!_soundEngineController)
        SetLoadingAll();
}

void PresetAsset::Start() {
    SetFontAsset(scene::AssetRef());
}

}  // namespace presets
