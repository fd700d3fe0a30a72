#include "presets/PadAsset.h"

#include <algorithm>

#include "core/FrameClock.h"
#include "core/Log.h"
#include "presets/PresetAsset.h"
#include "presets/SceneTeardown.h"
#include "presets/SliderWithRefs.h"
#include "presets/SoundEngineHost.h"
#include "scene/SceneObject.h"
#include "ui/ColorConvert.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace presets {

engine::SoundEngineController* PadAsset::GetSoundEngineController() {
    if (!_soundEngineController)
        core::Log::Error("SoundEngineController is null");
    return _soundEngineController;
}

void PadAsset::SetSoundEngineController(engine::SoundEngineController* engine) {
    _soundEngineController = engine;
}

PresetAsset* PadAsset::GetPresetAsset() {
    if (!_presetAsset)
        BuildView();
    return _presetAsset.Get();
}

void PadAsset::SetPresetAsset(PresetAsset* presetAsset) {
    _presetAsset = presetAsset;
}

void PadAsset::BuildView() {
    scene::SceneObject* self = Object();
    if (!self)
        return;
    // The pad's parts. Effect pads may be inactive when they are built, so inactive parts
    // count too.
    colors = self->GetComponent<Colors>();
    TextView = self->GetComponentInChildren<ui::Text>(true);
    Slider = self->GetComponentInChildren<SliderWithRefs>(true);
    PadBackgroundImage = self->GetComponent<ui::Image>();

    self->Rect().z = 0;
    _viewBuilt = true;

    scene::SceneObject* parent = self->Parent();
    _presetAsset = parent ? parent->GetComponentInParent<PresetAsset>(true) : nullptr;
    // The engine of the screen above the grid. Without such a screen (or before it has
    // created its engine) the pad keeps the engine its grid gave it.
    if (SoundEngineHost* host =
            parent ? parent->GetComponentInParent<SoundEngineHost>(true) : nullptr)
        if (engine::SoundEngineController* engine = host->GetSoundEngineController())
            _soundEngineController = engine;

    if (SliderWithRefs* slider = Slider.Get())
        slider->SetValue(0);
    if (ui::Text* text = TextView.Get())
        text->SetText(Text);
}

void PadAsset::Paint(Colors::Look look) {
    Colors* c = colors.Get();
    if (!c) {
        // Not built yet (the grid could not build its views): nothing to paint with. A
        // built pad without colours is an authoring error, reported once.
        if (_viewBuilt && !_reportedMissingParts) {
            _reportedMissingParts = true;
            core::Log::Error("pad \"" + Name() +
                             "\" has no Colors component; it cannot be painted");
        }
        return;
    }
    _look = look;
    if (_pulseStart >= 0 || _pulseLevel > 0) {
        _pulseStart = -1;
        ApplyPulse(0);
    }
    const scene::Color* back = nullptr;
    const scene::Color* fill = nullptr;
    const scene::Color* text = nullptr;
    const scene::Color* pad = nullptr;
    switch (look) {
        case Colors::Look::Inactive:
            back = &c->SliderInactiveBackColor;
            fill = &c->SliderInactiveFillColor;
            text = &c->TextInactiveColor;
            pad = &c->PadInactiveColor;
            break;
        case Colors::Look::Active:
            back = &c->SliderActiveBackColor;
            fill = &c->SliderActiveFillColor;
            text = &c->TextActiveColor;
            pad = &c->PadActiveColor;
            break;
        case Colors::Look::Waiting:
            back = &c->SliderWaitingBackColor;
            fill = &c->SliderWaitingFillColor;
            text = &c->TextWaitingColor;
            pad = &c->PadWaitingColor;
            break;
        case Colors::Look::Loading:
            back = &c->SliderLoadingBackColor;
            fill = &c->SliderLoadingFillColor;
            text = &c->TextLoadingColor;
            pad = &c->PadLoadingColor;
            break;
    }
    if (SliderWithRefs* slider = Slider.Get()) {
        if (ui::Image* image = slider->Background())
            image->SetColor(ui::ToGfx(*back));
        if (ui::Image* image = slider->Fill())
            image->SetColor(ui::ToGfx(*fill));
    }
    if (ui::Text* label = TextView.Get())
        label->SetColor(ui::ToGfx(*text));
    if (ui::Image* image = PadBackgroundImage.Get())
        image->SetColor(ui::ToGfx(*pad));
    PaintKeyHint();
}

void PadAsset::PaintKeyHint() {
    // The hint takes the label's colour, fainter, so it reads on a bright pad (dark label)
    // as on a dark one.
    ui::Text* hint = _keyHint.Get();
    ui::Text* label = TextView.Get();
    if (!hint || !label)
        return;
    gfx::Color c = label->GetColor();
    c.a *= kKeyHintAlpha;
    hint->SetColor(c);
}

void PadAsset::SetInactive() {
    Paint(Colors::Look::Inactive);
}

void PadAsset::SetActive() {
    Paint(Colors::Look::Active);
}

void PadAsset::SetWaiting() {
    Paint(Colors::Look::Waiting);
}

void PadAsset::SetLoading() {
    Paint(Colors::Look::Loading);
}

void PadAsset::Pulse(float strength) {
    if (!colors || (_look != Colors::Look::Waiting && _look != Colors::Look::Loading))
        return;
    _pulseStrength = std::clamp(strength, 0.0f, 1.0f);
    _pulseStart = core::FrameClock::Instance().TimeSinceStart();
    ApplyPulse(_pulseStrength);
}

void PadAsset::Update() {
    if (_pulseStart < 0)
        return;
    const double elapsed = core::FrameClock::Instance().TimeSinceStart() - _pulseStart;
    const float left = 1.0f - static_cast<float>(elapsed / kPulseSeconds);
    if (left <= 0) {
        _pulseStart = -1;
        ApplyPulse(0);
        return;
    }
    // Eased out: a quick flash that settles softly.
    ApplyPulse(_pulseStrength * left * left);
}

void PadAsset::ApplyPulse(float level) {
    _pulseLevel = level;
    Colors* c = colors.Get();
    if (!c)
        return;
    const bool waiting = _look == Colors::Look::Waiting;
    const scene::Color& from = waiting ? c->PadWaitingColor : c->PadLoadingColor;
    const scene::Color& to = waiting ? c->PadActiveColor : c->PadInactiveColor;
    if (level > 0 && (waiting || _look == Colors::Look::Loading)) {
        const float t = level * kPulseBrightness;
        if (ui::Image* image = PadBackgroundImage.Get())
            image->SetColor(ui::ToGfx(
                scene::Color{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                             from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t}));
    }
    // Scale about the pad's middle; at rest exactly as authored.
    if (scene::SceneObject* self = Object()) {
        const float s = 1.0f + level * kPulseSwell;
        self->Rect().localScale.x = s;
        self->Rect().localScale.y = s;
    }
    if (level <= 0 && (waiting || _look == Colors::Look::Loading))
        if (ui::Image* image = PadBackgroundImage.Get())
            image->SetColor(ui::ToGfx(from));
}

void PadAsset::HandlePointerDown(const scene::PointerEvent&) {}

void PadAsset::HandlePointerUp(const scene::PointerEvent&) {}

bool PadAsset::OnPointerDown(const scene::PointerEvent& event) {
    if (std::find(_holders.begin(), _holders.end(), event.pointerId) != _holders.end())
        return true;  // already held by this pointer (a key's auto-repeat)
    _holders.push_back(event.pointerId);
    HandlePointerDown(event);
    return true;
}

bool PadAsset::OnPointerUp(const scene::PointerEvent& event) {
    auto it = std::find(_holders.begin(), _holders.end(), event.pointerId);
    if (it == _holders.end())
        return false;
    _holders.erase(it);
    if (_holders.empty())
        HandlePointerUp(event);
    return true;
}

void PadAsset::OnDisable() {
    // A pad hidden while held (the effect switch, another screen) lets go, so a held effect
    // does not stay on. Not when the scene is being torn down: the engine may be gone.
    if (_holders.empty())
        return;
    const int last = _holders.back();
    _holders.clear();
    if (!IsGoingAway(*this)) {
        scene::PointerEvent event;
        event.pointerId = last;
        HandlePointerUp(event);
    }
}

void PadAsset::PressFromKey() {
    if (!IsActiveAndEnabled())
        return;  // a hidden pad cannot be played
    scene::PointerEvent event;
    event.pointerId = kKeyPointerId;
    event.position = event.pressPosition = Rect().CanvasPivot();
    OnPointerDown(event);
}

void PadAsset::ReleaseFromKey() {
    scene::PointerEvent event;
    event.pointerId = kKeyPointerId;
    event.position = event.pressPosition = Rect().CanvasPivot();
    OnPointerUp(event);
}

void PadAsset::SetKeyHint(std::string hint) {
    scene::SceneObject* self = Object();
    if (!self)
        return;
    ui::Text* text = _keyHint.Get();
    if (!text) {
        scene::SceneObject* child = self->FindChild("KeyHint");
        if (!child) {
            child = scene::SceneObject::Create("KeyHint", self);
            auto& r = child->Rect();
            // Across the pad's top, inside its rounded corners: a hint too long for the
            // pad ends with an ellipsis instead of running past the edge.
            r.anchorMin = {0, 1};
            r.anchorMax = {1, 1};
            r.pivot = {0, 1};
            r.anchoredPosition = {12, -8};
            r.sizeDelta = {-2 * 12, 28};
        }
        text = child->GetComponent<ui::Text>();
        if (!text) {
            text = child->AddComponent<ui::Text>();
            text->SetFontSize(22);
            text->SetWrap(false);
            text->SetEllipsis(true);
            text->SetRichText(false);
            text->SetAlignment(ui::HAlign::Left, ui::VAlign::Top);
            text->SetColor(gfx::Color::FromHex("#9AA0B2"));
            text->SetRaycastTarget(false);
        }
        _keyHint = text;
        PaintKeyHint();
    }
    text->Object()->SetActive(!hint.empty());
    text->SetText(std::move(hint));
}

}  // namespace presets
