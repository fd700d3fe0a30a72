#pragma once
// OpenHyperlinks: sits on a rich text. When it becomes active it colours every link label
// (<link="address">label</link>) in LinkColor, wherever the label occurs as plain text but
// never inside markup (docs/widgets.md); a tap on a link opens the link's address in the
// system browser, or runs the authored OnClick listeners instead when there are any.

#include <string>

#include "gfx/Color.h"
#include "scene/Component.h"
#include "scene/Listeners.h"
#include "scene/Ref.h"
#include "scene/SceneObject.h"
#include "ui/Text.h"

namespace widgets {

class OpenHyperlinks : public scene::Component {
  public:
    gfx::Color LinkColor{60 / 255.0f, 120 / 255.0f, 1, 1};
    scene::Listeners OnClick;
    scene::Ref<ui::Text> pText;
    // The canvas the text is drawn on: the root of its tree (the reference canvas is a
    // screen overlay, so there is no camera).
    scene::Ref<scene::SceneObject> pCanvas;
    const void* pCamera = nullptr;

    void ColorLinks();
    // "<#RRGGBB>" for LinkColor.
    std::string LinkColorTag() const;

    bool HandlesPointer() const override { return true; }
    bool OnPointerDown(const scene::PointerEvent&) override { return true; }
    bool OnPointerClick(const scene::PointerEvent&) override;

  protected:
    void Awake() override;
    void OnEnable() override { ColorLinks(); }
};

}  // namespace widgets
