/*
 * Wraps the chosen preset in a fresh Intent for the next scene; the label overload searches
 * GlobalSettings' list and forwards its match to the pointer overload.
 */
#include "settings/CommonTools.h"

#include "framework/ToolBox.h"
#include "settings/GlobalSettings.h"
#include "settings/Intent.h"

namespace settings {

void CommonTools::SetIntent(PresetMetaPtr meta) {
    auto intent = std::make_shared<Intent>();
    // Stored as a PresetMetaPtr, so GetExtraAs must ask for exactly that type.
    intent->PutExtra(Intent::EXTRA_META, std::move(meta));
    framework::ToolBox::Add(intent);
}

void CommonTools::SetIntent(const std::string& label) {
    for (const PresetMetaPtr& meta : GlobalSettings::Instance().PresetsMetaList()->presets) {
        if (meta && meta->Label == label) {
            SetIntent(meta);
            return;
        }
    }
}

}  // namespace settings
