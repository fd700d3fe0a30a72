/*
 * Checks the structure of a catalogue cell, then keeps references to its parts for later use. The
 * background with its Image and Button is required, while the name and the delete button are
 * optional. Problem reports the first missing part as text, and the constructor throws with that
 * same text.
 */
#include "screens/MyGridItemViewsHolder.h"

#include <stdexcept>

namespace screens {

std::string MyGridItemViewsHolder::Problem(scene::SceneObject& root) {
    scene::SceneObject* background = root.Find(kBackgroundImagePath);
    if (!background)
        return std::string("no \"") + kBackgroundImagePath + "\" object";
    if (!background->GetComponent<ui::Image>())
        return std::string("no Image on \"") + kBackgroundImagePath + "\"";
    if (!background->GetComponent<ui::Button>())
        return std::string("no Button on \"") + kBackgroundImagePath + "\"";
    return "";
}

MyGridItemViewsHolder::MyGridItemViewsHolder(scene::SceneObject& root) : _root(&root) {
    // Past this check the background and both its components exist, so the lines below use them
    // without testing for null.
    if (std::string problem = Problem(root); !problem.empty())
        throw std::invalid_argument("catalogue cell: " + problem);
    scene::SceneObject* background = root.Find(kBackgroundImagePath);
    backgroundImage = scene::Ref<ui::Image>(background->GetComponent<ui::Image>());
    button = scene::Ref<ui::Button>(background->GetComponent<ui::Button>());
    if (scene::SceneObject* name = root.Find(kNamePath))
        nameText = scene::Ref<ui::Text>(name->GetComponent<ui::Text>());
    if (scene::SceneObject* del = root.Find(kDeletePath))
        deleteButton = scene::Ref<ui::Button>(del->GetComponent<ui::Button>());
    // Takes the colour the image has now, so the holder must be built before the cover is
    // recoloured.
    emptyCoverColor = backgroundImage->GetColor();
}

}  // namespace screens
