/*
 * Fills the panel's texts when it is enabled and answers its controls, taking colours and link
 * addresses from the global settings at each use. The text references are checked first, so a
 * panel without them still works.
 */
#include "screens/SettingsController.h"

#include "core/Log.h"
#include "os/AppInfo.h"
#include "os/Browser.h"
#include "screens/LaunchpadController.h"
#include "screens/MainSceneController.h"
#include "settings/GlobalSettings.h"

namespace screens {

namespace {
gfx::Color ToGfx(const settings::RgbaColor& c) {
    return {c.r, c.g, c.b, c.a};
}
}  // namespace

void SettingsController::OnEnable() {
    if (ui::Text* version = VersionText.Get())
        version->SetText("LoopGrid " + os::AppInfo::Version());
    // Emptied at each enabling, so a notice left by Toggle does not greet the next visit.
    if (ui::Text* status = StatusBar.Get()) {
        status->SetColor(ToGfx(settings::GlobalSettings::Instance().NormalColor));
        status->SetText("");
    }
}

void SettingsController::Toggle() {
    // An unset toggle reference counts as off.
    bool on = GDPRToggle && GDPRToggle->IsOn();
    core::Log::Info(std::string("IS on ") + (on ? "True" : "False"));
    if (ui::Text* status = StatusBar.Get()) {
        status->SetColor(ToGfx(settings::GlobalSettings::Instance().NormalColor));
        status->SetText(NotifaString);
    }
}

void SettingsController::OpenPPLink() {
    os::Browser::Open(settings::GlobalSettings::Instance().PrivacyPolicyUrl);
}

void SettingsController::OpenCopyrightLink() {
    os::Browser::Open(settings::GlobalSettings::Instance().CopyrightUrl);
}

void SettingsController::OnXBtnClick() {
    // Without a main scene controller the press does nothing.
    if (MainSceneController* main = MainSceneController::Instance())
        main->ShowScreen<LaunchpadController>();
}

}  // namespace screens
