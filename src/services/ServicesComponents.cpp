/*
 * Makes the service components known to the scene's component registry. Each Register call ties a
 * type to a name, and the chained calls tie further names to its members, so data can be set and
 * handlers reached by string. Member pointers are checked by the compiler but the strings are not,
 * so renaming a member leaves its string as it was.
 */
#include "services/ServicesComponents.h"

#include "scene/ComponentRegistry.h"
#include "services/FirebaseCheckerScript.h"
#include "services/GDPRSettingsController.h"
#include "services/GDPRStartDialogController.h"
#include "ui/ColorConvert.h"

namespace services {

void RegisterComponents() {
    auto& r = scene::ComponentRegistry::Instance();
    // Registered by name alone, with no fields or methods bound.
    r.Register<FirebaseCheckerScript>("FirebaseCheckerScript");

    // ShowDialog is not bound because C++ code awaits its result; the bound methods take no
    // arguments and return nothing.
    r.Register<GDPRStartDialogController>("GDPRStartDialogController")
        .Field("MainPanel", &GDPRStartDialogController::MainPanel)
        .Field("OkButton", &GDPRStartDialogController::OkButton)
        .Field("AdvToggle", &GDPRStartDialogController::AdvToggle)
        .Field("SupportToggle", &GDPRStartDialogController::SupportToggle)
        .Field("PPToggle", &GDPRStartDialogController::PPToggle)
        .Property<scene::Color>("OkButtonActiveColor",
                                [](GDPRStartDialogController& d, scene::Color c) {
                                    // The registry delivers a scene::Color while the member is a
                                    // gfx::Color, so both button colours need a converting setter
                                    // where the other members bind directly.
                                    d.OkButtonActiveColor = ui::ToGfx(c);
                                })
        .Property<scene::Color>("OkButtonInctiveColor",
                                [](GDPRStartDialogController& d, scene::Color c) {
                                    // The string repeats the member's spelling; changing it in one
                                    // place does not change the other.
                                    d.OkButtonInctiveColor = ui::ToGfx(c);
                                })
        .Field("PurposesPanel", &GDPRStartDialogController::PurposesPanel)
        .Field("AdvertisingText", &GDPRStartDialogController::AdvertisingText)
        .Field("SupportAndAnalyticsText", &GDPRStartDialogController::SupportAndAnalyticsText)
        .Method("OnOkButton", &GDPRStartDialogController::OnOkButton)
        .Method("ShowPurposesPanel", &GDPRStartDialogController::ShowPurposesPanel)
        .Method("ShowMainPanel", &GDPRStartDialogController::ShowMainPanel)
        .Method("OpenPPLink", &GDPRStartDialogController::OpenPPLink)
        .Method("OnPPToggleOn", &GDPRStartDialogController::OnPPToggleOn)
        .Method("OnPPToggleOff", &GDPRStartDialogController::OnPPToggleOff);

    // The captions and ContentGap have defaults in the class, which stand unless a value is set
    // through these names. OnEnable and Update are not listed, being virtual overrides of
    // scene::Component.
    r.Register<GDPRSettingsController>("GDPRSettingsController")
        .Field("SettingsPanel", &GDPRSettingsController::SettingsPanel)
        .Field("AdvertisingToggle", &GDPRSettingsController::AdvertisingToggle)
        .Field("SupportAndAnalyticsToggle", &GDPRSettingsController::SupportAndAnalyticsToggle)
        .Field("TextDescriptionText", &GDPRSettingsController::TextDescriptionText)
        .Field("AdvertisingText", &GDPRSettingsController::AdvertisingText)
        .Field("SupportAndAnalyticsText", &GDPRSettingsController::SupportAndAnalyticsText)
        .Field("OkButtonText", &GDPRSettingsController::OkButtonText)
        .Field("GdprUser", &GDPRSettingsController::GdprUser)
        .Field("NotGdprUser", &GDPRSettingsController::NotGdprUser)
        .Field("Panel", &GDPRSettingsController::Panel)
        .Field("ContentGap", &GDPRSettingsController::ContentGap)
        .Method("OnOkButton", &GDPRSettingsController::OnOkButton)
        .Method("OpenPPLink", &GDPRSettingsController::OpenPPLink)
        .Method("OpenCopyrightLink", &GDPRSettingsController::OpenCopyrightLink);
}

}  // namespace services
