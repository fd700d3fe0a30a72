#pragma once
// PresetAsset: the component at the root of a preset's pad grid. It carries the preset's
// catalogue entry, the references to its 48 samples and the 48 pad labels, hands the
// sound engine to every pad, labels the sound pads, builds the pads' views and sizes the
// grid's cells (GridLayoutMerger). Its authoring operations repaint every pad in one look
// and sort the effect pads into their cells. Registered as "PresetAsset".
//
// Hierarchy: the n-th active sound pad (in hierarchy order) is sound id n, with sample
// SoundReferences[n] and label SoundPadLabels[n]; each effect pad directly follows the
// sound pad whose cell it shares.

#include <string>
#include <vector>

#include "scene/AssetRef.h"
#include "scene/Component.h"
#include "scene/Ref.h"
#include "settings/PresetMeta.h"

namespace engine {
class SoundEngineController;
}

namespace presets {

class PadAsset;

class PresetAsset : public scene::Component {
  public:
    // The preset's catalogue entry (a settings asset {"asset": "<label>/meta"}).
    scene::AssetRef PresetMeta;
    // One raw-bytes asset (Ogg Vorbis sample) per sound pad, in sound id order.
    std::vector<scene::AssetRef> SoundReferences;
    // One label per sound pad, in sound id order.
    std::vector<std::string> SoundPadLabels;

    // PresetMeta resolved through the asset resolver; null when it cannot be (no
    // resolver, empty reference, or an asset of another kind).
    settings::PresetMetaPtr GetPresetMeta() const;
    // Sets PresetMeta to a reference that already holds the entry (code-made grids).
    void SetPresetMeta(settings::PresetMetaPtr meta);
    // The tempo of the catalogue entry (0 when there is none).
    int Bpm() const;

    // Font of every text label of the grid. The text system draws one font family, so
    // the labels keep drawing it; the reference is kept for the grid's authors.
    const scene::AssetRef& FontAsset() const { return _fontAsset; }
    void SetFontAsset(scene::AssetRef font);

    // Every pad of the grid, active or not, in hierarchy order; empty until PushToPads.
    std::vector<PadAsset*> PadAssets() const;
    void SetPadAssets(const std::vector<PadAsset*>& pads);
    bool HasPadAssets() const { return _padAssetsSet; }

    // The engine; setting it pushes it to the pads (PushToPads).
    engine::SoundEngineController* GetSoundEngineController() const {
        return _soundEngineController;
    }
    void SetSoundEngineController(engine::SoundEngineController* engine);

    // Gives every pad the engine and this grid, labels the active sound pads and builds
    // every view; logs "wrong number of samples" (and labels and builds nothing) when the
    // active sound pads and SoundReferences differ in number.
    void PushToPads();
    // One label size per kind of pad: every sound pad's label is drawn at the largest size
    // (up to the authored one) at which every sound pad's label fits its pad, and the
    // effect pads' labels likewise among themselves. An effect pad's label is centred in
    // its pad (it has no progress bar to make room for). BuildViews runs it once the cells
    // are sized; it runs again whenever they change size.
    void FitLabels();
    // The sizes FitLabels chose (0 before it ran or for a kind without labels).
    float SoundLabelSize() const { return _soundLabelSize; }
    float FxLabelSize() const { return _fxLabelSize; }

    // Repaint in one look: every pad (running PushToPads first when the pads are not
    // known yet); SetLoadingAll paints the sound pads only.
    void SetInactiveAll();
    void SetActiveAll();
    void SetWaitingAll();
    void SetLoadingAll();
    // Moves the effect pads named "FxPad", "FxPad (1)" .. "FxPad (15)" into their cells
    // (index 8 * (n / 2) + 5 + 2 * (n % 2) among their siblings); other names go last.
    void SortHierarchy();
    // The sibling index of effect pad "FxPad (n)" ("FxPad" is n = 0); -1 for other names.
    static int FxPadIndexForName(const std::string& name);

  protected:
    void Awake() override;
    void Start() override;

  private:
    void BuildViews();
    std::vector<PadAsset*> AllPads() const;

    scene::AssetRef _fontAsset;
    std::vector<scene::Ref<PadAsset>> _padAssets;
    bool _padAssetsSet = false;
    engine::SoundEngineController* _soundEngineController = nullptr;
    // The authored label sizes (the largest a label may take), kept from the first fit.
    float _soundLabelMax = 0, _fxLabelMax = 0;
    float _soundLabelSize = 0, _fxLabelSize = 0;
};

}  // namespace presets
