/*
 * Asks for consent on a two-page dialog and hands the answer back as a task result. ShowDialog
 * opens the first page and waits on _done, which OnOkButton raises only while PPToggle is on. Both
 * page switches go through HidePages, so at most one page shows at a time.
 */
#include "services/GDPRStartDialogController.h"

#include <stdexcept>

#include "framework/Wait.h"
#include "os/Browser.h"
#include "services/GDPRLinkText.h"
#include "settings/GlobalSettings.h"
#include "widgets/ColorAnimator.h"

namespace services {

void GDPRStartDialogController::Awake() {
    HidePages();
}

void GDPRStartDialogController::HidePages() {
    if (MainPanel)
        MainPanel->SetActive(false);
    if (PurposesPanel)
        PurposesPanel->SetActive(false);
}

core::Task<GDPRService::GDPRModel> GDPRStartDialogController::ShowDialog() {
    GDPRLinkText::Fill(AdvertisingText.Get(), SupportAndAnalyticsText.Get());
    // Cleared before the wait, or a confirmation from an earlier showing would complete this one
    // at once.
    _done = false;
    ShowMainPanel();
    scene::Ref<GDPRStartDialogController> self(this);
    auto confirmed = framework::Wait::Until([self] { return !self || self->_done; });
    co_await confirmed;
    // The wait also ends when the component is destroyed, so this check has to precede any use of
    // members.
    if (!self)
        throw std::runtime_error("the consent start dialog was closed before it was confirmed");
    HidePages();
    // A purpose toggle that is not set counts as refused.
    co_return GDPRService::GDPRModel{AdvToggle && AdvToggle->IsActive(),
                                     SupportToggle && SupportToggle->IsActive()};
}

void GDPRStartDialogController::OnOkButton() {
    if (PPToggle && PPToggle->IsActive())
        _done = true;
}

void GDPRStartDialogController::ShowPurposesPanel() {
    HidePages();
    if (PurposesPanel)
        PurposesPanel->SetActive(true);
}

void GDPRStartDialogController::ShowMainPanel() {
    HidePages();
    if (MainPanel)
        MainPanel->SetActive(true);
}

void GDPRStartDialogController::OpenPPLink() {
    os::Browser::Open(settings::GlobalSettings::Instance().PrivacyPolicyUrl);
}

void GDPRStartDialogController::OnPPToggleOn() {
    AnimateOkButton(OkButtonActiveColor);
}

void GDPRStartDialogController::OnPPToggleOff() {
    AnimateOkButton(OkButtonInctiveColor);
}

void GDPRStartDialogController::AnimateOkButton(const gfx::Color& color) {
    if (!OkButton)
        return;
    if (auto* animator = OkButton->Object()->GetComponentInChildren<widgets::ColorAnimator>(true))
        animator->AnimateColorTo(color, OK_BUTTON_FADE_SECONDS);
}

}  // namespace services
