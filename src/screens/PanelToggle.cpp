/*
 * Sets the active flag of the component's own object on, off or to its opposite.
 */
#include "screens/PanelToggle.h"

#include "scene/SceneObject.h"

namespace screens {

void PanelToggle::Show() {
    Object()->SetActive(true);
}

void PanelToggle::Hide() {
    Object()->SetActive(false);
}

void PanelToggle::Toggle() {
    Object()->SetActive(!Object()->ActiveSelf());
}

}  // namespace screens
