#pragma once
// PadAsset: one cell of a preset's pad grid, a touchable pad with a background image, a
// text label and a thin progress bar, painted in one of four looks (inactive, active,
// waiting, loading) from its Colors. Sound pads and effect pads derive from it. The pad
// forwards presses to the sound engine; its look is painted by whoever follows the
// engine's events (the launchpad screen), except where a subclass says otherwise.
//
// Each pointer (finger, mouse, or a key of the keyboard map) holding the pad is tracked
// on its own: the press behaviour runs for every new holder, the release behaviour when
// the last holder lets go (or when the pad is disabled while held).

#include <string>
#include <vector>

#include "presets/Colors.h"
#include "scene/Component.h"
#include "scene/PointerEvent.h"
#include "scene/Ref.h"

namespace engine {
class SoundEngineController;
}
namespace ui {
class Image;
class Text;
}  // namespace ui

namespace presets {

class PresetAsset;
class SliderWithRefs;

class PadAsset : public scene::Component {
  public:
    // The pointer id the keyboard uses for PressFromKey / ReleaseFromKey.
    static constexpr int kKeyPointerId = -1000;

    // The label: for sound pads the preset's SoundPadLabels entry, for effect pads authored.
    std::string Text;
    scene::Ref<ui::Text> TextView;      // shows Text
    scene::Ref<SliderWithRefs> Slider;  // progress bar (a loop's play position)
    scene::Ref<ui::Image> PadBackgroundImage;
    scene::Ref<Colors> colors;

    // The engine; logs the error "SoundEngineController is null" when there is none.
    engine::SoundEngineController* GetSoundEngineController();
    void SetSoundEngineController(engine::SoundEngineController* engine);
    // The engine without the log (null when none).
    engine::SoundEngineController* PeekSoundEngineController() const {
        return _soundEngineController;
    }

    // The grid the pad belongs to; when unknown, BuildView runs first.
    PresetAsset* GetPresetAsset();
    void SetPresetAsset(PresetAsset* presetAsset);

    // Finds the pad's parts (Colors and Image on its object, the first Text and
    // SliderWithRefs in its subtree, inactive ones included), sets its local depth to 0,
    // finds its grid and takes the engine of the nearest SoundEngineHost above it (when
    // that host has one; else the pad keeps the engine its grid gave it), and resets the
    // progress bar to 0 and the label to Text.
    void BuildView();

    // The four looks: progress bar background and fill, label text, pad background.
    void SetInactive();
    void SetActive();
    void SetWaiting();
    void SetLoading();
    // The look painted last (Inactive before the first paint).
    Colors::Look CurrentLook() const { return _look; }

    // A short glow over the waiting or loading look: the pad's background brightens toward
    // the look that comes next (active for waiting, inactive for loading) and the pad swells
    // a little, then both fade back within kPulseSeconds. `strength` (0..1) scales the peak.
    // A waiting pad pulses on every beat; a loading pad answers a tap with one. Painting
    // another look ends it. Other looks do not pulse.
    static constexpr float kPulseSeconds = 0.3f;
    static constexpr float kPulseBrightness = 0.6f;  // of the way to the next look, at the peak
    static constexpr float kPulseSwell = 0.05f;      // extra scale at the peak
    void Pulse(float strength = 1.0f);
    // How far into its glow the pad is now: 0 at rest, the strength at the start.
    float PulseLevel() const { return _pulseLevel; }

    // Press behaviour for a new holder, release behaviour for the last one; nothing here.
    virtual void HandlePointerDown(const scene::PointerEvent& event);
    virtual void HandlePointerUp(const scene::PointerEvent& event);

    // Keyboard play: exactly a pointer going down / up on the pad (kKeyPointerId). A
    // repeated press while the key is held is ignored, and a pad that is not active in
    // the hierarchy does not play.
    void PressFromKey();
    void ReleaseFromKey();
    // Shows a small key name in the pad's top-left corner (child Text "KeyHint", created
    // once; an empty hint hides it). It is drawn in the label's colour at kKeyHintAlpha.
    static constexpr float kKeyHintAlpha = 0.7f;
    void SetKeyHint(std::string hint);

    // Whether any pointer or key holds the pad.
    bool IsHeld() const { return !_holders.empty(); }

    bool HandlesPointer() const override { return true; }
    bool OnPointerDown(const scene::PointerEvent& event) override;
    bool OnDrag(const scene::PointerEvent&) override { return false; }
    bool OnPointerUp(const scene::PointerEvent& event) override;

  protected:
    PadAsset() = default;  // abstract: only its subclasses are pads
    void OnDisable() override;
    void Update() override;

  private:
    void Paint(Colors::Look look);
    void ApplyPulse(float level);
    void PaintKeyHint();
    bool Press(const scene::PointerEvent& event);
    bool Release(const scene::PointerEvent& event);

    engine::SoundEngineController* _soundEngineController = nullptr;
    scene::Ref<PresetAsset> _presetAsset;
    std::vector<int> _holders;
    scene::Ref<ui::Text> _keyHint;
    bool _viewBuilt = false;
    bool _reportedMissingParts = false;
    Colors::Look _look = Colors::Look::Inactive;
    double _pulseStart = -1;  // frame-clock seconds; -1 when not pulsing
    float _pulseStrength = 0;
    float _pulseLevel = 0;
};

}  // namespace presets
