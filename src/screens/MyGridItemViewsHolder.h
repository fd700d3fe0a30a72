#pragma once
// The views of one catalogue cell, found in the cell's object tree: the cover image at
// "BackgroundImage" with the button on the same object (its tap area is the image), and
// the optional text at "BackgroundImage/Name" that names the preset when its cover could
// not be loaded (the covers carry the name in their art), and the optional button at
// "Delete" that an imported kit's cell shows (shipped kits cannot be deleted). The grid
// rebinds a holder
// whenever its cell shows another item.

#include <string>

#include "gfx/Color.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace screens {

class MyGridItemViewsHolder {
  public:
    static constexpr const char* kBackgroundImagePath = "BackgroundImage";
    static constexpr const char* kNamePath = "BackgroundImage/Name";
    static constexpr const char* kDeletePath = "Delete";

    // Collects the views below root; throws std::invalid_argument when "BackgroundImage"
    // or its Image or Button is missing.
    explicit MyGridItemViewsHolder(scene::SceneObject& root);
    // What is missing for a holder in this tree, or "" when nothing is.
    static std::string Problem(scene::SceneObject& root);

    scene::SceneObject* Root() const { return _root.Get(); }
    // The item the cell shows (-1 before its first binding).
    int ItemIndex() const { return _itemIndex; }
    void SetItemIndex(int index) { _itemIndex = index; }

    scene::Ref<ui::Image> backgroundImage;
    scene::Ref<ui::Button> button;
    scene::Ref<ui::Text> nameText;
    scene::Ref<ui::Button> deleteButton;
    // The image's authored colour: what a cell whose cover could not be loaded shows.
    // Covers themselves are drawn untinted.
    gfx::Color emptyCoverColor;

  private:
    scene::Ref<scene::SceneObject> _root;
    int _itemIndex = -1;
};

}  // namespace screens
