/*
 * Show records the selected index, switches the panels to match and repaints the tabs from that
 * index. Start only paints, so until the first Show the panels keep the active state the scene
 * gave them, which should agree with the initial selection.
 */
#include "screens/MixerPanelTabs.h"

#include "services/AnalyticsHelper.h"
#include "ui/ColorConvert.h"

namespace screens {

void MixerPanelTabs::Start() {
    Paint();
}

void MixerPanelTabs::Show(int index) {
    // An index without a panel is ignored, and the selection and colours stay as they were.
    if (index < 0 || index >= static_cast<int>(panels.size()))
        return;
    selected = index;
    for (size_t i = 0; i < panels.size(); ++i)
        if (scene::SceneObject* panel = panels[i].Get())
            panel->SetActive(static_cast<int>(i) == index);
    if (index == 0)
        services::AnalyticsHelper::LAUNCHPAD_VOLUMES_OPENED();
    else if (index == 1)
        services::AnalyticsHelper::LAUNCHPAD_FILTERS_OPENED();
    Paint();
}

void MixerPanelTabs::Paint() {
    // Tabs and labels are walked separately, so the lists may differ in length and hold empty
    // references.
    for (size_t i = 0; i < tabs.size(); ++i)
        if (ui::Image* tab = tabs[i].Get())
            tab->SetColor(ui::ToGfx(static_cast<int>(i) == selected ? selectedColor : normalColor));
    for (size_t i = 0; i < tabLabels.size(); ++i)
        if (ui::Text* label = tabLabels[i].Get())
            label->SetColor(
                ui::ToGfx(static_cast<int>(i) == selected ? selectedTextColor : normalTextColor));
}

}  // namespace screens
