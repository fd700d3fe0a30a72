/*
 * Runs the consent settings dialog around one flag. ShowDialog clears _done, shows SettingsPanel,
 * loads the stored model into the toggles and waits; OnOkButton, reached from the button or the
 * back key, stores the choices and raises the flag. OnEnable separately picks what this kind of
 * user sees and then has FitPanel size the panel to it.
 */
#include "services/GDPRSettingsController.h"

#include <algorithm>

#include "core/Log.h"
#include "framework/Wait.h"
#include "os/Browser.h"
#include "services/GDPRLinkText.h"
#include "services/GDPRService.h"
#include "settings/GlobalSettings.h"
#include "ui/Input.h"

namespace services {

void GDPRSettingsController::OnEnable() {
    GDPRLinkText::Fill(AdvertisingText.Get(), SupportAndAnalyticsText.Get());
    const bool gdprUser = GDPRService::Instance().IsGdprUser();
    core::Log::Info(std::string("GDPRService isGdpr: ") + (gdprUser ? "True" : "False"));
    if (TextDescriptionText)
        TextDescriptionText->Object()->SetActive(gdprUser);
    if (AdvertisingToggle)
        AdvertisingToggle->Object()->SetActive(gdprUser);
    if (SupportAndAnalyticsToggle)
        SupportAndAnalyticsToggle->Object()->SetActive(gdprUser);
    if (OkButtonText)
        OkButtonText->SetText(gdprUser ? GdprUser : NotGdprUser);
    // Must come last: FitPanel skips inactive children, so the height is right only once the
    // visibility above is settled.
    FitPanel();
}

namespace {

// The lowest canvas y reached by an object or its shown descendants.
float LowestBottom(const scene::SceneObject& o) {
    // Canvas y grows upwards, so a rect's y is its bottom edge. A child may hang below its parent,
    // hence the recursion; a hidden child is skipped with its whole subtree.
    float lowest = o.Rect().CanvasRectBounds().y;
    for (const scene::SceneObject* child : o.Children())
        if (child->ActiveSelf())
            lowest = std::min(lowest, LowestBottom(*child));
    return lowest;
}

}  // namespace

void GDPRSettingsController::FitPanel() {
    scene::SceneObject* panel = Panel.Get();
    if (!panel)
        return;
    auto& rect = panel->Rect();
    const scene::Rect bounds = rect.CanvasRectBounds();
    const float top = bounds.y + bounds.height;
    const float scale = rect.LossyScale().y > 0 ? rect.LossyScale().y : 1.0f;
    // Objects anchored to the bottom edge (the buttons) keep their distance from it; the
    // rest hang from the top edge.
    float lowest = top;
    float band = 0;
    for (const scene::SceneObject* child : panel->Children()) {
        if (!child->ActiveSelf())
            continue;
        const auto& r = child->Rect();
        if (r.anchorMax.y == 0) {
            const scene::Rect b = r.CanvasRectBounds();
            // The band runs from the panel's bottom edge to the top of the highest bottom-anchored
            // child, so buttons side by side count once.
            band = std::max(band, b.y + b.height - bounds.y);
        } else {
            lowest = std::min(lowest, LowestBottom(*child));
        }
    }
    // The measures are in canvas units, while sizeDelta is in the panel's own units, hence the
    // division. With top 900, lowest 400, band 100, scale 2 and ContentGap 48 the result is 600 /
    // 2 + 48 = 348. With no shown children it is just ContentGap.
    rect.sizeDelta.y = (top - lowest + band) / scale + ContentGap;
}

void GDPRSettingsController::Update() {
    // Update runs only while the dialog is open. The main scene's back handler leaves the
    // key to this dialog while it is open (BackButtonCatcher.objectsHandlingBack).
    if (ui::Input::BackPressedThisFrame())
        OnOkButton();
}

core::Task<void> GDPRSettingsController::ShowDialog() {
    _done = false;
    if (SettingsPanel)
        SettingsPanel->SetActive(true);
    GDPRService& service = GDPRService::Instance();
    if (service.IsGdprUser()) {
        const GDPRService::GDPRModel& model = service.GdprModel();
        if (AdvertisingToggle)
            AdvertisingToggle->SetActive(model.Advertising, false);
        if (SupportAndAnalyticsToggle)
            SupportAndAnalyticsToggle->SetActive(model.SupportAndAnalytics, false);
    }
    scene::Ref<GDPRSettingsController> self(this);
    scene::Ref<scene::SceneObject> panel = SettingsPanel;
    // The component can be destroyed during the wait, so the lambda and the code after it use
    // these local references and touch no member through this.
    auto closed = framework::Wait::Until(
        [self, panel] { return !self || self->_done || (panel && !panel->ActiveInHierarchy()); });
    co_await closed;
    if (panel)
        panel->SetActive(false);
}

// Does not hide the dialog itself: it raises _done, and the waiting ShowDialog hides the panel.
// For a user outside the consent rules nothing is stored, and a toggle that is not set counts as
// off.
void GDPRSettingsController::OnOkButton() {
    GDPRService& service = GDPRService::Instance();
    if (service.IsGdprUser())
        service.SetGdprModel({AdvertisingToggle && AdvertisingToggle->IsActive(),
                              SupportAndAnalyticsToggle && SupportAndAnalyticsToggle->IsActive()});
    _done = true;
}

void GDPRSettingsController::OpenPPLink() {
    os::Browser::Open(settings::GlobalSettings::Instance().PrivacyPolicyUrl);
}

void GDPRSettingsController::OpenCopyrightLink() {
    os::Browser::Open(settings::GlobalSettings::Instance().CopyrightUrl);
}

}  // namespace services
